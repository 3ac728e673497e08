// metodi: runs one of the methods for large lists on two list files, as the tool's pass would,
// and writes the missing names; for timing the methods alone against a sort pipeline.
//
//   metodi esterno|prefissi dir.txt dir2.txt dir3.txt
//
// Lines are cut at LF, a CR before it dropped, A-Z lowercased, records cut at 99 bytes and
// contents at 100. Not a test: the answers are checked by comparing dir3.txt with the pipeline's.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool/motore/esterno.h"
#include "tool/motore/prefissi.h"

namespace {

// With METODI_FASI set, the time since the last call on standard error.
void fase(const char* nome) {
  static auto prima = std::chrono::steady_clock::now();
  const auto ora = std::chrono::steady_clock::now();
  if (std::getenv("METODI_FASI"))
    std::fprintf(stderr, "%-10s %6.3f s\n", nome,
                 std::chrono::duration<double>(ora - prima).count());
  prima = ora;
}

struct Mappa {
  const char* p = nullptr;
  std::size_t n = 0;
  explicit Mappa(const char* nome) {
    const int fd = open(nome, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      std::perror(nome);
      std::exit(1);
    }
    n = static_cast<std::size_t>(st.st_size);
    if (n) p = static_cast<const char*>(mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0));
    close(fd);
  }
};

// Calls f(bytes, length, line) for each line, lowercased into a buffer of the caller's lifetime.
template <class F>
void righe(const Mappa& m, std::size_t massimo, F&& f) {
  char buf[128];
  const char* p = m.p;
  const char* fine = m.p + m.n;
  while (p < fine) {
    const char* a =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fine - p)));
    if (!a) a = fine;
    std::size_t n = static_cast<std::size_t>(a - p);
    if (n && p[n - 1] == '\r') --n;
    if (n > massimo) n = massimo;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      buf[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    f(buf, n, p);
    p = a + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: metodi esterno|prefissi dir.txt dir2.txt dir3.txt\n");
    return 2;
  }
  const Mappa uno(argv[2]), due(argv[3]);
  std::FILE* out = std::fopen(argv[4], "wb");
  fase("inizio");
  // The first list's lines, where they are in the file.
  struct Nome {
    const char* p;
    std::size_t n;
    bool empty() const { return n == 0; }
  };
  std::vector<Nome> nomi;
  righe(uno, 99, [&](const char*, std::size_t n, const char* p) { nomi.push_back({p, n}); });
  auto scrivi = [&](const Nome& x) {
    for (std::size_t i = 0; i < x.n; ++i) {
      const char c = x.p[i];
      std::putc(c >= 'A' && c <= 'Z' ? c + 32 : c, out);
    }
    std::putc('\n', out);
  };
  // The lowercased bytes of every record, for the method that holds them.
  std::string tenuti;
  if (std::string(argv[1]) == "esterno") {
    tavo::Esterno e{tavo::Misure{}};
    std::size_t i = 0;
    righe(uno, 99, [&](const char* s, std::size_t n, const char*) {
      if (n) e.record1(s, n, i);
      ++i;
    });
    fase("uno");
    righe(due, 100, [&](const char* s, std::size_t n, const char*) { e.contenuto2(s, n); });
    fase("due");
    e.calcola();
    fase("calcola");
    for (std::size_t k = 0; k < nomi.size(); ++k)
      if (!nomi[k].empty() && e.mancante(k)) scrivi(nomi[k]);
    fase("mancante");
  } else {
    tavo::Prefissi p(nomi.size());
    std::vector<std::size_t> dove;
    righe(uno, 99, [&](const char* s, std::size_t n, const char*) {
      dove.push_back(tenuti.size());
      tenuti.append(s, n);
    });
    for (std::size_t i = 0; i < nomi.size(); ++i)
      if (!nomi[i].empty())
        p.aggiungi(tenuti.data() + dove[i], static_cast<int>(nomi[i].n),
                   static_cast<std::uint32_t>(i));
    p.prepara();
    righe(due, 100,
          [&](const char* s, std::size_t n, const char*) { p.contenuto2(s, static_cast<int>(n)); });
    for (std::size_t i = 0; i < nomi.size(); ++i)
      if (!nomi[i].empty() && !p.trovato(static_cast<std::uint32_t>(i))) scrivi(nomi[i]);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
