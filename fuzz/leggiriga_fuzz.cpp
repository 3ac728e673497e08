// Fuzzes the text-mode files and the record readers on one list: the bytes that get() and read()
// deliver, against the text-mode rules; what the writer puts on disk; every record of
// leggiriga, against the bytes; every record of Lettore, against leggiriga's.
//
// Input: one byte of options, then (with bits 6 and 7) one byte k, then the list. With bits 6
// and 7 the list is preceded by a long line so that it starts k bytes before the 64 KiB block
// boundary of the reader and the writer; only those two are checked then. Options: bits 0-3
// pick the read sizes, the writer's pieces and Lettore's block; bit 4 reads as list 2.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/textfile.h"
#include "fuzz/cartella.h"
#include "fuzz/verifica.h"
#include "tests/prova.h"
#include "tool/motore/leggiriga.h"

namespace {

using console::TextReader;
using fuzz::uguali;
using fuzz::verifica;
using tavo::kFine;
using tavo::kRiga;

// The longest input taken (the fuzzer itself keeps to less).
constexpr std::size_t kMassimo = 80000;
// The block size of the reader and the writer.
constexpr std::size_t kBlocco = 1 << 16;
constexpr const char* kNome = "l.txt";

// The text-mode rules: a CR is dropped and the byte after it taken unexamined; Ctrl-Z ends.
std::string traduci(std::string_view disco) {
  std::string out;
  for (std::size_t i = 0; i < disco.size(); ++i) {
    const char c = disco[i];
    if (c == '\r') {
      if (++i == disco.size()) break;
      out.push_back(disco[i]);
    } else if (c == static_cast<char>(console::kCtrlZ)) {
      break;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

char minuscola(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A record: the content, p and the last character as read.
struct Record {
  std::string contenuto;
  int p;
  unsigned char ultimo;
};

// get() one byte at a time, and get() mixed with read() in pieces of several sizes.
void verifica_lettura(const std::string& disco, const std::string& atteso, unsigned opzioni) {
  {
    TextReader f;
    verifica(f.open(kNome), "the list opens");
    verifica(f.size() == disco.size(), "size() is the size on disk");
    std::string letto;
    for (int c; (c = f.get()) != TextReader::kEnd;) letto.push_back(static_cast<char>(c));
    uguali(atteso, letto, "get() to the end");
    verifica(f.get() == TextReader::kEnd && f.get() == TextReader::kEnd, "the end stays");
    char resto[8];
    verifica(f.read(resto, sizeof resto) == 0, "read() at the end gives nothing");
    verifica(!f.failed(), "no read failed");
  }
  // 0 stands for one get().
  static constexpr std::size_t kPezzi[] = {0, 1, 7, 8, 9, 63, 100, 4096, 65535, 65536, 70001};
  TextReader f;
  verifica(f.open(kNome), "the list opens again");
  std::string letto;
  for (std::size_t k = opzioni;; ++k) {
    const std::size_t n = kPezzi[k % std::size(kPezzi)];
    if (n == 0) {
      const int c = f.get();
      if (c == TextReader::kEnd) break;
      letto.push_back(static_cast<char>(c));
      continue;
    }
    const std::size_t prima = letto.size();
    letto.resize(prima + n);
    const std::size_t dati = f.read(letto.data() + prima, n);
    letto.resize(prima + dati);
    if (dati < n) break;
  }
  uguali(atteso, letto, "get() and read() in pieces");
}

// The writer puts every newline as CR LF and every other byte as it is, whatever the pieces.
void verifica_scrittura(const std::string& testo, unsigned opzioni) {
  std::string atteso;
  atteso.reserve(2 * testo.size());
  for (char c : testo) {
    if (c == '\n') atteso.push_back('\r');
    atteso.push_back(c);
  }
  {
    console::TextWriter w;
    verifica(w.create("w.txt"), "the writer creates its file");
    const std::size_t passo = 1 + opzioni * 37;
    for (std::size_t i = 0; i < testo.size();) {
      const std::string_view pezzo = std::string_view(testo).substr(i, passo);
      switch ((i / passo + opzioni) % 3) {
        case 0:
          for (char c : pezzo) w.put(c);
          break;
        case 1:
          w.write(pezzo);
          break;
        default: {
          // write_raw takes no newline: the bytes up to the first one, the rest by put().
          const std::size_t nl = std::min(pezzo.find('\n'), pezzo.size());
          w.write_raw(pezzo.substr(0, nl));
          for (char c : pezzo.substr(nl)) w.put(c);
        }
      }
      i += pezzo.size();
    }
    verifica(w.ok() && w.close(), "the writer closes");
  }
  uguali(atteso, prova::leggi("w.txt"), "the bytes the writer put on disk");
}

// Every record that leggiriga gives, checked against the list as read: where it stops, what it
// stores (lowercased up to the first NUL), what it leaves alone, and its diagnostics. The
// buffer starts out holding the bytes of vecchio.
std::vector<Record> verifica_leggiriga(const std::string& elenco, int quale,
                                       const std::string& vecchio) {
  prova::Tastiera con;
  TextReader f;
  verifica(tavo::apri_elenco(f, kNome), "apri_elenco opens the list");
  char riga[kRiga];
  for (std::size_t i = 0; i < kRiga; ++i)
    riga[i] = vecchio.empty() ? '?' : vecchio[i % vecchio.size()];
  std::vector<Record> record;
  std::string diagnostiche;
  for (std::size_t pos = 0;;) {
    verifica(record.size() <= elenco.size() + 1, "at most one record per byte, and the end");
    char prima[kRiga];
    std::memcpy(prima, riga, kRiga);
    const tavo::Record l = tavo::leggiriga(con, f, riga, quale);
    verifica(l.p >= 0 && l.p < kRiga, "p lies in the buffer");
    // The characters as read: the list's bytes, then the end mark.
    auto letto = [&](int k) {
      const std::size_t i = pos + static_cast<std::size_t>(k);
      return i < elenco.size() ? static_cast<unsigned char>(elenco[i]) : kFine;
    };
    for (int k = 0; k < l.p; ++k)
      verifica(letto(k) != '\n' && letto(k) != kFine, "no terminator before p");
    verifica(l.ultimo == letto(l.p), "ultimo is the character read at p");
    verifica(l.p == kRiga - 1 || l.ultimo == '\n' || l.ultimo == kFine,
             "a record stops at a terminator or at the 100th character");
    bool nul = false;
    for (int k = 0; k <= l.p; ++k) {
      const char c = static_cast<char>(letto(k));
      verifica(riga[k] == (nul ? c : minuscola(c)), "A to Z lowercased up to the first NUL");
      nul = nul || c == '\0';
    }
    verifica(std::memcmp(riga + l.p + 1, prima + l.p + 1, kRiga - 1 - l.p) == 0,
             "positions after p keep what they held");
    if (l.p == kRiga - 1) diagnostiche += tavo::sforamento(quale, l.ultimo);
    record.push_back({std::string(riga, static_cast<std::size_t>(l.contenuto())), l.p, l.ultimo});
    if (l.ultimo == kFine) break;
    pos += static_cast<std::size_t>(l.p) + 1;
  }
  uguali(diagnostiche, con.diagnostica, "one diagnostic per record of 100 characters");
  return record;
}

// Lettore, reading in blocks of the given size, cuts the same records.
void verifica_lettore(const std::vector<Record>& attesi, std::size_t blocco) {
  TextReader f;
  verifica(tavo::apri_elenco(f, kNome), "apri_elenco opens the list for Lettore");
  tavo::Lettore lettore(f, blocco);
  std::size_t n = 0;
  while (lettore.ricarica()) {
    tavo::Record r;
    while (lettore.prossima(r)) {
      verifica(n < attesi.size(), "Lettore gives no more records than leggiriga");
      const Record& a = attesi[n++];
      verifica(r.p == a.p && r.ultimo == a.ultimo, "Lettore's p and last character");
      uguali(a.contenuto, std::string(r.testo, static_cast<std::size_t>(r.contenuto())),
             "Lettore's content");
    }
  }
  verifica(n == attesi.size(), "Lettore gives every record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Dentro dentro;
  if (size < 1 || size > kMassimo) return -1;
  const unsigned opzioni = data[0];
  const bool confine = (opzioni & 0xC0) == 0xC0;
  if (confine && size < 2) return -1;
  const std::size_t inizio = confine ? 2 : 1;
  std::string disco(confine ? kBlocco - data[1] : 0, 'x');
  disco.append(reinterpret_cast<const char*>(data) + inizio, size - inizio);
  prova::scrivi(kNome, disco);

  const unsigned scelte = opzioni & 0x0F;
  const std::string atteso = traduci(disco);
  verifica_lettura(disco, atteso, scelte);
  verifica_scrittura(atteso, scelte);
  if (confine) return 0;

  // apri_elenco skips a byte order mark; a list ends at its first 0xFF.
  const std::string_view bom = "\xEF\xBB\xBF";
  std::string elenco = disco.starts_with(bom) ? traduci(disco.substr(bom.size())) : atteso;
  elenco.resize(std::min(elenco.find(static_cast<char>(kFine)), elenco.size()));
  const std::vector<Record> record = verifica_leggiriga(elenco, opzioni & 0x10 ? 2 : 1, disco);

  static constexpr std::size_t kBlocchi[] = {1, 2, 3, 7, 99, 100, 101, 150, 4096, 1 << 16};
  verifica_lettore(record, kBlocchi[scelte % std::size(kBlocchi)]);
  return 0;
}
