#include "tool/motore/scarti.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tool/motore/fusione.h"

namespace tavo {

namespace {

// The numero of an element of a part's scarto, as the merge gives it: the part's place among
// the parts above bit 32, the record's place in the scarto below.
struct NumeroScartato {
  const Voce* scarto;
  std::uint64_t parte;
  std::uint64_t operator()(const Voce& v, const Elemento&) const {
    return parte << 32 | static_cast<std::uint64_t>(&v - scarto);
  }
};

}  // namespace

std::vector<Cercato> unisci_scarti(const std::vector<Blocco*>& parti, const Chiavi* da,
                                   const Chiavi* a) {
  // The merges of the external way, whose order of contents is that of ordina.
  Fusione fusione(TipoCorsa::contenuti);
  std::size_t quanti = 0;
  for (std::size_t q = 0; q < parti.size(); ++q) {
    const Voce* v = parti[q]->scarto.data();
    const Voce* e = v + parti[q]->scarto.size();
    const Voce* i = da ? std::lower_bound(v, e, *da, prima16) : v;
    const Voce* f = a ? std::lower_bound(i, e, *a, prima16) : e;
    if (i == f) continue;
    quanti += static_cast<std::size_t>(f - i);
    fusione.aggiungi(std::make_unique<VociInMemoria<NumeroScartato>>(parti[q]->base, i, f,
                                                                     NumeroScartato{v, q}));
  }
  std::vector<Cercato> fila;
  fila.reserve(quanti);
  for (Elemento e; fusione.prossimo(e);) {
    Blocco& b = *parti[e.numero >> 32];
    const Voce& x = b.scarto[e.numero & 0xFFFFFFFF];
    fila.push_back({&x, &b.trovati[x.numero()]});
  }
  return fila;
}

}  // namespace tavo
