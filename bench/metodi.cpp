// metodi: runs one of the methods for large lists on two list files, as the tool's pass would,
// and writes the missing names; for timing the methods alone against a sort pipeline.
//
//   metodi esterno|prefissi dir.txt dir2.txt dir3.txt
//
// Lines are cut at LF, a CR before it dropped, A-Z lowercased, records cut at 99 bytes and
// contents at 100; empty records are left out. The lists are read in blocks, the first one
// twice (for the records, then for the answers), so the peak memory is the method's. Not a
// test: the answers are checked by comparing dir3.txt with the pipeline's. With METODI_FASI set
// it prints the time of each phase on standard error; METODI_MIB sets Esterno's memory in MiB.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool/motore/esterno.h"
#include "tool/motore/prefissi.h"

namespace {

void fase(const char* nome) {
  static auto prima = std::chrono::steady_clock::now();
  const auto ora = std::chrono::steady_clock::now();
  if (std::getenv("METODI_FASI"))
    std::fprintf(stderr, "%-10s %6.3f s\n", nome,
                 std::chrono::duration<double>(ora - prima).count());
  prima = ora;
}

// Calls f(bytes, length) for each line of the file, lowercased and cut at massimo bytes.
template <class F>
void righe(const char* nome, std::size_t massimo, F&& f) {
  std::FILE* in = std::fopen(nome, "rb");
  if (!in) {
    std::perror(nome);
    std::exit(1);
  }
  std::vector<char> blocco(1 << 20);
  std::string riga;
  for (std::size_t letti; (letti = std::fread(blocco.data(), 1, blocco.size(), in)) > 0;) {
    const char* p = blocco.data();
    const char* fine = p + letti;
    while (p < fine) {
      const char* a =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fine - p)));
      riga.append(p, a ? a : fine);
      if (!a) break;
      if (!riga.empty() && riga.back() == '\r') riga.pop_back();
      if (riga.size() > massimo) riga.resize(massimo);
      for (char& c : riga)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      f(riga.data(), riga.size());
      riga.clear();
      p = a + 1;
    }
  }
  if (!riga.empty()) f(riga.data(), riga.size());
  std::fclose(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: metodi esterno|prefissi dir.txt dir2.txt dir3.txt\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[4], "wb");
  auto scrivi = [&](const char* s, std::size_t n) {
    std::fwrite(s, 1, n, out);
    std::putc('\n', out);
  };
  fase("inizio");
  if (std::string(argv[1]) == "esterno") {
    tavo::Misure m;
    if (const char* mib = std::getenv("METODI_MIB"))
      m.memoria = std::strtoull(mib, nullptr, 10) << 20;
    tavo::Esterno e{m};
    std::uint64_t i = 0;
    righe(argv[2], 99, [&](const char* s, std::size_t n) {
      if (n) e.record1(s, n, i);
      ++i;
    });
    fase("uno");
    righe(argv[3], 100, [&](const char* s, std::size_t n) { e.contenuto2(s, n); });
    fase("due");
    e.calcola();
    fase("calcola");
    i = 0;
    righe(argv[2], 99, [&](const char* s, std::size_t n) {
      if (n && e.mancante(i)) scrivi(s, n);
      ++i;
    });
    fase("mancante");
  } else {
    // The held records' bytes stay in one buffer, which does not move once filled.
    std::string tenuti;
    std::vector<std::size_t> dove;
    righe(argv[2], 99, [&](const char* s, std::size_t n) {
      dove.push_back(tenuti.size());
      tenuti.append(s, n);
    });
    dove.push_back(tenuti.size());
    tavo::Prefissi p(dove.size() - 1);
    for (std::size_t i = 0; i + 1 < dove.size(); ++i)
      if (dove[i + 1] > dove[i])
        p.aggiungi(tenuti.data() + dove[i], static_cast<int>(dove[i + 1] - dove[i]),
                   static_cast<std::uint32_t>(i));
    p.prepara();
    fase("uno");
    righe(argv[3], 100,
          [&](const char* s, std::size_t n) { p.contenuto2(s, static_cast<int>(n)); });
    fase("due");
    for (std::size_t i = 0; i + 1 < dove.size(); ++i)
      if (dove[i + 1] > dove[i] && !p.trovato(static_cast<std::uint32_t>(i)))
        scrivi(tenuti.data() + dove[i], dove[i + 1] - dove[i]);
    fase("trovato");
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
