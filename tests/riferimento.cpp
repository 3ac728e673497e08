// The comparison as its rules read, one character at a time, written apart from the tool: what
// the tests compare the tool's files with.
#include "tests/riferimento.h"

namespace riferimento {

namespace {

constexpr int kRiga = 100;
constexpr int kFineElenco = 0xFF;
constexpr unsigned char kCtrlZ = 0x1A;

// A list read in text mode from its bytes, kept in memory: reopening it starts it again.
class Elenco {
 public:
  explicit Elenco(const std::string& byte) : byte_(byte) { riapri(); }
  // A UTF-8 byte order mark at the very start is passed over, as the tool promises.
  void riapri() { pos_ = byte_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }
  // The next character: a CR is dropped and the byte after it taken unexamined; Ctrl-Z ends
  // the bytes; their end gives the end mark.
  int carattere() {
    if (pos_ >= byte_.size()) return kFineElenco;
    auto c = static_cast<unsigned char>(byte_[pos_++]);
    if (c == kCtrlZ) {
      pos_ = byte_.size();
      return kFineElenco;
    }
    if (c != '\r') return c;
    if (pos_ >= byte_.size()) return kFineElenco;
    return static_cast<unsigned char>(byte_[pos_++]);
  }

 private:
  const std::string& byte_;
  std::size_t pos_ = 0;
};

struct Record {
  int p;
  int ultimo;
  int contenuto() const { return ultimo == '\n' || ultimo == kFineElenco ? p : kRiga; }
};

// One record into riga: up to a newline, the end mark or the 100th character, which brings its
// diagnostic; then A to Z lowercased up to the first NUL.
Record leggiriga(Elenco& elenco, char (&riga)[kRiga], int quale, std::string& uscita) {
  int p = 0;
  int c = 0;
  for (;; ++p) {
    c = elenco.carattere();
    riga[p] = static_cast<char>(c);
    if (p == kRiga - 1)
      uscita += std::to_string(quale) + "\xF8Overflow c=" + static_cast<char>(c) +
                " i=" + std::to_string(p);
    if (c == '\n' || c == kFineElenco || p == kRiga - 1) break;
  }
  for (int i = 0; i <= p && riga[i] != '\0'; ++i)
    if (riga[i] >= 'A' && riga[i] <= 'Z') riga[i] = static_cast<char>(riga[i] - 'A' + 'a');
  return {p, c};
}

}  // namespace

Uscite confronta(char scelta, const std::string& dir, const std::string& dir2) {
  Elenco elenco1(dir);
  Elenco elenco2(dir2);
  char riga1[kRiga] = {};
  char riga2[kRiga] = {};
  Uscite u;
  std::string& risultato = u.dir3;
  std::string& registro = u.log;
  std::string& uscita = u.diagnostiche;
  const bool passi = scelta == '2';
  for (;;) {
    elenco2.riapri();
    const Record r1 = leggiriga(elenco1, riga1, 1, uscita);
    const int lung1 = r1.p;
    bool trovato = false;
    for (;;) {
      const Record r2 = leggiriga(elenco2, riga2, 2, uscita);
      if (passi) {
        registro.append(riga1, static_cast<std::size_t>(r1.contenuto())) += '-';
        registro.append(riga2, static_cast<std::size_t>(r2.contenuto()));
      }
      // Position 0 always takes part, even when lung1 is 0.
      int uguali = 0;
      for (int q = 0; q == 0 || q < lung1; ++q) uguali += riga1[q] == riga2[q];
      if (uguali == lung1) {
        trovato = true;
        if (passi) registro += "\t\t match!";
      }
      if (passi) registro += "\r\n";
      if (r2.ultimo == kFineElenco) break;
    }
    if (!trovato) {
      risultato.append(riga1, static_cast<std::size_t>(lung1)) += "\r\n";
      if (passi) registro += "\r\n";
    }
    if (r1.ultimo == kFineElenco) break;
  }
  return u;
}

std::string casuali(std::uint64_t seme, std::uint64_t n) {
  std::string byte;
  byte.reserve(n);
  while (byte.size() < n) {
    std::uint64_t z = (seme += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    for (int i = 0; i < 8 && byte.size() < n; ++i, z >>= 8) byte += static_cast<char>(z & 0xFF);
  }
  return byte;
}

}  // namespace riferimento
