// A long computation on the real terminal that presents its progress with show() and reads no
// key until it is done, as the comparison pass does: tests/terminal_signals.sh drives it with
// resizes, Ctrl-Z and signals. It computes until the file "basta" exists in the current
// folder, then says "fatto" and ends with status 0 at the next key.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

#include "console/terminal.h"

namespace {

double adesso() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  std::string perche;
  auto con = console::open_terminal(perche);
  if (!con) {
    std::fprintf(stderr, "avanzamento: %s\n", perche.c_str());
    return 2;
  }
  console::Screen& s = con->screen();
  s.move(3, 2);
  s.print("AVANZAMENTO");
  // A full screen, so that drawing it all again would show in the bytes sent.
  for (int riga = 4; riga <= 20; ++riga) {
    s.move(1, riga);
    for (int colonna = 1; colonna <= 79; ++colonna)
      s.put(static_cast<unsigned char>('a' + (riga + colonna) % 26));
  }
  volatile unsigned long somma = 0;
  unsigned long passo = 0;
  double prossimo = 0;
  for (unsigned long i = 0;; ++i) {
    somma = somma + i * i;
    if (i % 4096 != 0 || adesso() < prossimo) continue;
    if (access("basta", F_OK) == 0) break;
    prossimo = adesso() + 0.1;  // a few times a second, as the pass does
    s.move(1, 22);
    s.print("passo %lu", ++passo);
    con->show();
  }
  s.move(1, 22);
  s.print("fatto          ");
  con->key();
  return 0;
}
