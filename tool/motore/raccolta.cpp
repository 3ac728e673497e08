#include "tool/motore/raccolta.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

#include "tool/motore/prefisso.h"
#include "tool/motore/regola.h"

namespace tavo {

namespace {

// How many Voci ahead the bytes of a Voce in a sorted run are asked for: in sorted order they
// lie anywhere in memory.
constexpr std::ptrdiff_t kAvanti = 16;

// The Voci of a run gathered, cut into parts that sort on their own, in order, a large run into
// several so that several threads can sort it; their keys set past the bytes all share, where
// the cuts tell them apart.
struct Divisa {
  std::vector<Tratto> parti;
  Salto salto;
};
Divisa dividi_corsa(const char* base, Voce* da, Voce* a, const Parti& p) {
  const std::size_t n = static_cast<std::size_t>(a - da);
  Divisa d{{{da, a}}, salta_comune(da, n, base)};
  if (d.salto.d == 0)
    for (Voce* r = da; r < a; ++r) *r = voce(base, r->inizio, r->lung(), r->numero());
  if (n >= std::max<std::size_t>(p.parallelo, 2) && p.fili > 1)
    d.parti = dividi(da, n, n / (4 * p.fili));
  return d;
}

// Sorts the parts on fili threads, their keys put back at 0; dopo(k) runs on the thread that
// sorted part k, once it is.
template <class F>
void ordina_parti(const char* base, const Divisa& d, unsigned fili, F&& dopo) {
  per_ognuno(
      fili, d.parti.size(), [&](std::size_t k) { return d.parti[k].quanti(); },
      [&](std::size_t k) {
        ordina_da(d.parti[k].da, d.parti[k].quanti(), base, d.salto.d);
        rimetti(d.parti[k].da, d.parti[k].quanti(), d.salto);
        dopo(k);
      });
}

// Whether the content of v goes to its run: not when the next one begins with it, since a
// content that another begins with answers nothing the other does not. All contents of the run
// share their first d bytes (its Salto's): from 16 on those are not compared again.
bool resta(const char* base, const Voce* v, const Voce* fine, int d) {
  if (del_primo(*v) || v + 1 == fine) return true;
  if (d < 16) return !tavo::inizia(base, v[1], base, *v);
  const int n = v->lung(), n1 = v[1].lung();
  return !corrisponde_da_contenuto(n, n1, [&] {
    return prefisso_comune(base + v->inizio + d, n - d, base + v[1].inizio + d, n1 - d) == n - d;
  });
}

}  // namespace

Raccolta::Raccolta(std::size_t corsa, const Parti& parti, Pila& pila, bool primo)
    : corsa_(corsa), parti_(parti), pila_(pila), primo_(primo) {}

void Raccolta::metti(const char* s, std::size_t n, std::uint64_t numero) {
  const std::size_t serve = n + (primo_ ? 8 : 0);
  Cumulo* c = &cumuli_[attiva_];
  // Keys and copies read up to kMargine bytes past a content: they stay short of the Voce.
  if (c->alto + serve + kMargine + (c->voci + 1) * sizeof(Voce) > c->spazio.size() * sizeof(Voce)) {
    if (c->voci > 0) svuota_dietro();
    c = &cumuli_[attiva_];
    if (c->spazio.size() == 0) {
      c->spazio = console::Spazio<Voce>(corsa_ / sizeof(Voce), console::Pagine::piccole);
      // Fresh pages are slow to touch the first time: on several threads at once, not one by
      // one as the run fills.
      prepara_pagine(c->spazio.dati(), c->spazio.size() * sizeof(Voce));
    }
  }
  char* q = c->base() + c->alto;
  std::memcpy(q, s, n);
  if (primo_) std::memcpy(q + n, &numero, 8);
  Voce& v = c->fondo()[-static_cast<std::ptrdiff_t>(++c->voci)];
  v = {0, 0, static_cast<std::uint32_t>(c->alto),
       static_cast<std::uint32_t>(n) | static_cast<std::uint32_t>(primo_) << 8};
  c->alto += serve;
}

// Hands the full run over to a thread that writes it out while the other one fills.
void Raccolta::svuota_dietro() {
  aspetta();
  Cumulo& pieno = cumuli_[attiva_];
  attiva_ = 1 - attiva_;
  // The lists are being read, every processor busy: the threads of this run stay where the
  // system starts them.
  Fili fili = ConFili::attuali();
  fili.fermi = true;
  const ConFili fermi(fili);
  scrittore_.avvia([this, &pieno] { svuota(pieno); });
}

Ordinata Raccolta::in_ordine() {
  Cumulo& c = cumuli_[attiva_];
  Voce* v = c.fondo() - c.voci;
  ordina_parti(c.base(), dividi_corsa(c.base(), v, c.fondo(), parti_), parti_.fili,
               [](std::size_t) {});
  return {c.base(), v, c.fondo()};
}

void Raccolta::svuota() { svuota(cumuli_[attiva_]); }

void Raccolta::libera() {
  cumuli_[0].spazio = {};
  cumuli_[1].spazio = {};
}

// Writes a run gathered out and empties it.
void Raccolta::svuota(Cumulo& c) {
  scrivi_corsa(c.base(), c.fondo() - c.voci, c.fondo());
  c.alto = c.voci = 0;
}

// Sorts the Voci da..a and writes them to the pile as one run: each part of the sort at its
// own place in the file, by the thread that sorted it.
void Raccolta::scrivi_corsa(const char* b, Voce* da, Voce* a) {
  if (da == a) return;
  const Divisa divisa = dividi_corsa(b, da, a, parti_);
  const std::vector<Tratto>& parti = divisa.parti;
  // The bytes of each part, then where each begins.
  std::vector<std::uint64_t> dove(parti.size() + 1, 0);
  ordina_parti(b, divisa, parti_.fili, [&](std::size_t k) {
    std::uint64_t n = 0;
    for (Voce* v = parti[k].da; v < parti[k].a; ++v) {
      if (v + kAvanti < parti[k].a) __builtin_prefetch(b + v[kAvanti].inizio);
      // Its keys are read no more (the next Voce's were not yet): they keep whether it stays,
      // for the writes below, which need not compare its bytes again.
      v->chiave = resta(b, v, parti[k].a, divisa.salto.d);
      if (v->chiave) n += in_corsa(*v);
    }
    dove[k + 1] = n;
  });
  std::partial_sum(dove.begin(), dove.end(), dove.begin());
  std::uint64_t inizio;
  const Temporaneo& f = pila_.riserva(dove.back(), inizio);
  std::vector<std::vector<Campione>> campioni(parti.size());
  std::mutex turno;
  // The write buffers of the threads that write at once share what all of them may take: a
  // small run, one part, had buffers of some KiB at small budgets, and a write for each.
  const std::size_t scrittura =
      parti_.scrittura * parti_.fili / std::clamp<std::size_t>(parti.size(), 1, parti_.fili);
  per_ognuno(
      parti_.fili, parti.size(), [&](std::size_t k) { return parti[k].quanti(); },
      [&](std::size_t k) {
        ScrittoreCorsa w(f, inizio + dove[k], scrittura, turno);
        std::uint64_t pos = inizio + dove[k], campione = pos;
        for (const Voce* v = parti[k].da; v < parti[k].a; ++v) {
          if (v + kAvanti < parti[k].a) __builtin_prefetch(b + v[kAvanti].inizio);
          if (!v->chiave) continue;
          if (pos >= campione) {
            campioni[k].push_back(
                {pos, std::string(b + v->inizio, static_cast<std::size_t>(v->lung()))});
            campione = pos + passo(dove.back());
          }
          // Its bytes and a record's number after them; the run's room ends at least
          // kMargine bytes past them.
          w.scrivi_elemento(static_cast<unsigned char>(v->lung()), b + v->inizio, in_corsa(*v) - 1);
          pos += in_corsa(*v);
        }
        w.scarica();
      });
  std::vector<Campione> tutti;
  for (auto& c : campioni) std::move(c.begin(), c.end(), std::back_inserter(tutti));
  pila_.chiudi_a(inizio, inizio + dove.back(), std::move(tutti));
}

}  // namespace tavo
