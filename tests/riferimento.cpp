// The comparison as its rules read, one character at a time, written apart from the tool: what
// the end-to-end tests compare the tool's files with.
//
//   riferimento SCELTA DIR DIR2 DIR3 [LOG]   compares the lists DIR and DIR2 as tavo does with
//       the choice SCELTA (1 or 2): the result to DIR3, the step log to LOG (choice 2), the
//       overflow diagnostics to standard output, with the degree sign as the byte 0xF8
//   riferimento casuali SEED N               N pseudo-random bytes to standard output
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kRiga = 100;
constexpr int kFineElenco = 0xFF;
constexpr unsigned char kCtrlZ = 0x1A;

[[noreturn]] void esci(const std::string& perche) {
  std::fprintf(stderr, "riferimento: %s\n", perche.c_str());
  std::exit(2);
}

// A list read in text mode from its bytes, kept in memory: reopening it starts it again.
class Elenco {
 public:
  explicit Elenco(const char* nome) {
    std::ifstream f(nome, std::ios::binary);
    if (!f) esci(std::string(nome) + " cannot be read");
    byte_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    riapri();
  }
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
  std::string byte_;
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

void salva(const char* nome, const std::string& byte) {
  std::FILE* f = std::fopen(nome, "wb");
  if (!f || std::fwrite(byte.data(), 1, byte.size(), f) != byte.size() || std::fclose(f) != 0)
    esci(std::string(nome) + " cannot be written");
}

int confronta(char scelta, const char* dir, const char* dir2, const char* dir3, const char* log) {
  Elenco elenco1(dir);
  Elenco elenco2(dir2);
  char riga1[kRiga] = {};
  char riga2[kRiga] = {};
  std::string risultato;
  std::string registro;
  std::string uscita;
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
  salva(dir3, risultato);
  if (passi) salva(log, registro);
  std::fwrite(uscita.data(), 1, uscita.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

// splitmix64: the same bytes for the same seed on every machine.
int casuali(std::uint64_t seme, std::uint64_t n) {
  std::string byte;
  byte.reserve(n);
  while (byte.size() < n) {
    std::uint64_t z = (seme += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    for (int i = 0; i < 8 && byte.size() < n; ++i, z >>= 8) byte += static_cast<char>(z & 0xFF);
  }
  std::fwrite(byte.data(), 1, byte.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "casuali" && argc == 4)
    return casuali(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
  if (modo == "1" && argc == 5) return confronta('1', argv[2], argv[3], argv[4], nullptr);
  if (modo == "2" && argc == 6) return confronta('2', argv[2], argv[3], argv[4], argv[5]);
  esci("usage: riferimento 1 DIR DIR2 DIR3 | 2 DIR DIR2 DIR3 LOG | casuali SEED N");
}
