#include "tool/motore/scarti.h"

#include <algorithm>
#include <cstddef>

namespace tavo {

std::vector<Cercato> unisci_scarti(const std::vector<Blocco*>& parti, const Chiavi* da,
                                   const Chiavi* a) {
  struct Cursore {
    Blocco* b;
    const Voce* x;
    const Voce* fine;
  };
  std::vector<Cursore> cursori;
  for (Blocco* b : parti) {
    const Voce* v = b->scarto.data();
    const Voce* e = v + b->scarto.size();
    const Voce* i = da ? std::lower_bound(v, e, *da, prima16) : v;
    const Voce* f = a ? std::lower_bound(i, e, *a, prima16) : e;
    if (i != f) cursori.push_back({b, i, f});
  }
  std::vector<Cercato> fila;
  if (parti.empty()) return fila;
  const char* base = parti[0]->base;
  while (!cursori.empty()) {
    std::size_t m = 0;
    for (std::size_t j = 1; j < cursori.size(); ++j)
      if (confronta(base, *cursori[j].x, base, *cursori[m].x) < 0) m = j;
    Cursore& c = cursori[m];
    fila.push_back({c.x, &c.b->trovati[c.x->numero()]});
    if (++c.x == c.fine) cursori.erase(cursori.begin() + static_cast<std::ptrdiff_t>(m));
  }
  return fila;
}

}  // namespace tavo
