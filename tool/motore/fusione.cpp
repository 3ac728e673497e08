#include "tool/motore/fusione.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tool/motore/regola.h"

namespace tavo {

void Fusione::aggiungi(std::unique_ptr<Sorgente> f) {
  Elemento e;
  if (!f->prossimo(e)) return;
  fonti_.push_back(std::move(f));
  testa_.push_back({e, fonti_.size() - 1});
  std::push_heap(testa_.begin(), testa_.end(), Dopo{tipo_});
}

bool Fusione::prossimo(Elemento& e) {
  // The source of the element given last moves on only now, so that element stayed valid.
  if (avanza_) {
    avanza_ = false;
    if (!fonti_[testa_.front().fonte]->prossimo(testa_.front().elemento)) {
      testa_.front() = testa_.back();
      testa_.pop_back();
    }
    giu();
  }
  if (testa_.empty()) return false;
  e = testa_.front().elemento;
  avanza_ = true;
  return true;
}

// Moves the top of the heap down to its place: one path, not a removal and an insertion.
void Fusione::giu() {
  const std::size_t n = testa_.size();
  if (n < 2) return;
  const Testa t = testa_[0];
  std::size_t i = 0;
  for (std::size_t f; (f = 2 * i + 1) < n; i = f) {
    if (f + 1 < n && precede(tipo_, testa_[f + 1].elemento, testa_[f].elemento)) ++f;
    if (!precede(tipo_, testa_[f].elemento, t.elemento)) break;
    testa_[i] = testa_[f];
  }
  testa_[i] = t;
}

void Pila::apri(std::uint64_t lunghezza) {
  if (!file_) file_ = std::make_unique<Temporaneo>(buffer_);
  inizio_ = prossimo_campione_ = file_->lunghezza();
  passo_ = passo(lunghezza);
  campioni_.clear();
  ultimo_n_ = -1;
}

void Pila::scrivi(const Elemento& e) {
  if (tipo_ == TipoCorsa::numeri) {
    file_->scrivi(&e.numero, 8);
    return;
  }
  if (tipo_ == TipoCorsa::record) {
    scrivi_bytes(e);
    file_->scrivi(&e.numero, 8);
    return;
  }
  // A content that the next one begins with answers nothing the next one does not: only the
  // longest of each chain is kept, which also drops the repeated ones.
  if (ultimo_n_ >= 0 && !corrisponde_da_contenuto(ultimo_, ultimo_n_, e.s, e.n))
    scrivi_bytes({ultimo_, ultimo_n_, 0, 0});
  std::memcpy(ultimo_, e.s, static_cast<std::size_t>(e.n));
  ultimo_n_ = e.n;
}

void Pila::chiudi(int livello) {
  if (ultimo_n_ >= 0) scrivi_bytes({ultimo_, ultimo_n_, 0, 0});
  ultimo_n_ = -1;
  file_->scarica();
  aggiungi({inizio_, file_->lunghezza(), livello, std::move(campioni_)});
}

const Temporaneo& Pila::riserva(std::uint64_t n, std::uint64_t& da) {
  if (!file_) file_ = std::make_unique<Temporaneo>(buffer_);
  file_->scarica();
  da = file_->lunghezza();
  file_->salta(n);
  return *file_;
}

void Pila::chiudi_a(std::uint64_t da, std::uint64_t a, std::vector<Campione> campioni) {
  aggiungi({da, a, 0, std::move(campioni)});
}

void Pila::aggiungi(const Corsa& corsa) {
  corse_.push_back(corsa);
  // Runs of one level are merged as soon as there are ventaglio of them, so the runs never
  // number more than ventaglio for each level.
  while (corse_.size() >= ventaglio_ &&
         std::all_of(corse_.end() - static_cast<std::ptrdiff_t>(ventaglio_), corse_.end(),
                     [&](const Corsa& c) { return c.livello == corse_.back().livello; }))
    unisci(ventaglio_);
}

void Pila::riduci(std::size_t quante) {
  quante = std::max<std::size_t>(quante, 1);
  while (corse_.size() > quante) unisci(std::min(ventaglio_, corse_.size() - quante + 1));
}

void Pila::campioni(std::vector<const std::string*>& tutti) const {
  for (const Corsa& c : corse_)
    for (const Campione& k : c.campioni) tutti.push_back(&k.s);
}

std::unique_ptr<Fusione> Pila::leggi(std::size_t buffer, const std::string* da,
                                     const std::string* fino) const {
  auto f = std::make_unique<Fusione>(tipo_);
  for (const Corsa& c : corse_)
    f->aggiungi(std::make_unique<LettoreCorsa>(*file_, c, tipo_, buffer, da, fino));
  return f;
}

void Pila::scrivi_bytes(const Elemento& e) {
  if (file_->lunghezza() >= prossimo_campione_) {
    campioni_.push_back({file_->lunghezza(), std::string(e.s, static_cast<std::size_t>(e.n))});
    prossimo_campione_ = file_->lunghezza() + passo_;
  }
  const auto n = static_cast<unsigned char>(e.n);
  file_->scrivi(&n, 1);
  file_->scrivi(e.s, static_cast<std::size_t>(e.n));
}

// Merges the last k runs into one at the end of the file.
void Pila::unisci(std::size_t k) {
  const auto primo = corse_.end() - static_cast<std::ptrdiff_t>(k);
  int livello = 0;
  Fusione f(tipo_);
  for (auto c = primo; c != corse_.end(); ++c) {
    f.aggiungi(std::make_unique<LettoreCorsa>(*file_, *c, tipo_, buffer_));
    livello = std::max(livello, c->livello);
  }
  const std::uint64_t da = primo->da, a = corse_.back().a;
  corse_.erase(primo, corse_.end());
  apri(a - da);
  Elemento e;
  while (f.prossimo(e)) scrivi(e);
  chiudi(livello + 1);
  file_->libera(da, a);
}

}  // namespace tavo
