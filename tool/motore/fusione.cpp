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

void Pila::apri(std::uint64_t lunghezza) { apri(u_, 0, lunghezza); }

void Pila::chiudi(int livello) { aggiungi(chiudi(u_, livello)); }

void Pila::apri(Uscente& u, int quale, std::uint64_t lunghezza) {
  std::unique_ptr<Temporaneo>& f = quale ? fusi_ : file_;
  if (!f) f = std::make_unique<Temporaneo>(buffer_);
  u.file = f.get();
  u.quale = quale;
  u.inizio = u.prossimo_campione = f->lunghezza();
  u.passo = passo(lunghezza);
  u.campioni.clear();
  u.ultimo_n = -1;
}

void Pila::scrivi(Uscente& u, const Elemento& e) {
  if (tipo_ == TipoCorsa::numeri) {
    u.file->scrivi(&e.numero, 8);
    return;
  }
  if (tipo_ == TipoCorsa::record) {
    scrivi_bytes(u, e);
    u.file->scrivi(&e.numero, 8);
    return;
  }
  // A content that the next one begins with answers nothing the next one does not: only the
  // longest of each chain is kept, which also drops the repeated ones.
  if (u.ultimo_n >= 0 && !corrisponde_da_contenuto(u.ultimo, u.ultimo_n, e.s, e.n))
    scrivi_bytes(u, {u.ultimo, u.ultimo_n, 0, 0});
  std::memcpy(u.ultimo, e.s, static_cast<std::size_t>(e.n));
  u.ultimo_n = e.n;
}

Corsa Pila::chiudi(Uscente& u, int livello) {
  if (u.ultimo_n >= 0) scrivi_bytes(u, {u.ultimo, u.ultimo_n, 0, 0});
  u.ultimo_n = -1;
  u.file->scarica();
  return {u.inizio, u.file->lunghezza(), livello, std::move(u.campioni), u.quale};
}

const Temporaneo& Pila::riserva(std::uint64_t n, std::uint64_t& da) {
  if (!file_) file_ = std::make_unique<Temporaneo>(buffer_);
  file_->scarica();
  da = file_->lunghezza();
  file_->salta(n);
  return *file_;
}

void Pila::chiudi_a(std::uint64_t da, std::uint64_t a, std::vector<Campione> campioni) {
  bool avvia = false;
  {
    const std::lock_guard<std::mutex> g(turno_);
    corse_.push_back({da, a, 0, std::move(campioni)});
    if (!occupato_ && corse_.size() >= ventaglio_) avvia = occupato_ = true;
  }
  if (!avvia) return;
  // The merges before have ended (or failed: that failure is this call's).
  fondo_.aspetta();
  fondo_.avvia([this] { fondi(); });
}

void Pila::fondi() {
  Uscente u;
  try {
    for (;;) {
      // The oldest ventaglio runs of the lowest level that has as many, taken out of the pile.
      std::vector<Corsa> gruppo;
      {
        const std::lock_guard<std::mutex> g(turno_);
        std::vector<std::size_t> livelli;
        for (const Corsa& c : corse_) {
          if (livelli.size() <= static_cast<std::size_t>(c.livello)) livelli.resize(c.livello + 1);
          ++livelli[c.livello];
        }
        const auto pieno = std::find_if(livelli.begin(), livelli.end(),
                                        [&](std::size_t n) { return n >= ventaglio_; });
        if (pieno == livelli.end()) {
          occupato_ = false;
          return;
        }
        const int livello = static_cast<int>(pieno - livelli.begin());
        for (auto c = corse_.begin(); c != corse_.end() && gruppo.size() < ventaglio_;) {
          if (c->livello == livello) {
            gruppo.push_back(std::move(*c));
            c = corse_.erase(c);
          } else {
            ++c;
          }
        }
      }
      Corsa fusa = unisci(gruppo, u, 1);
      const std::lock_guard<std::mutex> g(turno_);
      corse_.push_back(std::move(fusa));
    }
  } catch (...) {
    const std::lock_guard<std::mutex> g(turno_);
    occupato_ = false;
    throw;
  }
}

void Pila::aggiungi(Corsa corsa) {
  corse_.push_back(std::move(corsa));
  // Runs of one level are merged as soon as there are ventaglio of them, so the runs never
  // number more than ventaglio for each level.
  while (corse_.size() >= ventaglio_ &&
         std::all_of(corse_.end() - static_cast<std::ptrdiff_t>(ventaglio_), corse_.end(),
                     [&](const Corsa& c) { return c.livello == corse_.back().livello; })) {
    std::vector<Corsa> gruppo(
        std::make_move_iterator(corse_.end() - static_cast<std::ptrdiff_t>(ventaglio_)),
        std::make_move_iterator(corse_.end()));
    corse_.resize(corse_.size() - ventaglio_);
    corse_.push_back(unisci(gruppo, u_, 0));
  }
}

void Pila::riduci(std::size_t quante) {
  aspetta();
  quante = std::max<std::size_t>(quante, 1);
  // The longest first, so that the merges below take the shortest.
  std::stable_sort(corse_.begin(), corse_.end(),
                   [](const Corsa& x, const Corsa& y) { return x.a - x.da > y.a - y.da; });
  while (corse_.size() > quante) {
    const std::size_t k = std::min(ventaglio_, corse_.size() - quante + 1);
    std::vector<Corsa> gruppo(
        std::make_move_iterator(corse_.end() - static_cast<std::ptrdiff_t>(k)),
        std::make_move_iterator(corse_.end()));
    corse_.resize(corse_.size() - k);
    Corsa fusa = unisci(gruppo, u_, 0);
    // In its place by length.
    const auto dove = std::find_if(corse_.begin(), corse_.end(),
                                   [&](const Corsa& c) { return c.a - c.da < fusa.a - fusa.da; });
    corse_.insert(dove, std::move(fusa));
  }
}

void Pila::campioni(std::vector<const std::string*>& tutti) const {
  for (const Corsa& c : corse_)
    for (const Campione& k : c.campioni) tutti.push_back(&k.s);
}

std::unique_ptr<Fusione> Pila::leggi(std::size_t buffer, const std::string* da,
                                     const std::string* fino) const {
  auto f = std::make_unique<Fusione>(tipo_);
  for (const Corsa& c : corse_)
    f->aggiungi(std::make_unique<LettoreCorsa>(file_di(c), c, tipo_, buffer, da, fino));
  return f;
}

void Pila::scrivi_bytes(Uscente& u, const Elemento& e) {
  if (u.file->lunghezza() >= u.prossimo_campione) {
    u.campioni.push_back({u.file->lunghezza(), std::string(e.s, static_cast<std::size_t>(e.n))});
    u.prossimo_campione = u.file->lunghezza() + u.passo;
  }
  const auto n = static_cast<unsigned char>(e.n);
  u.file->scrivi(&n, 1);
  u.file->scrivi(e.s, static_cast<std::size_t>(e.n));
}

Corsa Pila::unisci(const std::vector<Corsa>& gruppo, Uscente& u, int quale) {
  int livello = 0;
  std::uint64_t lunghezza = 0;
  Fusione f(tipo_);
  for (const Corsa& c : gruppo) {
    f.aggiungi(std::make_unique<LettoreCorsa>(file_di(c), c, tipo_, buffer_));
    livello = std::max(livello, c.livello);
    lunghezza += c.a - c.da;
  }
  apri(u, quale, lunghezza);
  Elemento e;
  while (f.prossimo(e)) scrivi(u, e);
  Corsa fusa = chiudi(u, livello + 1);
  // Their bytes are read no more.
  for (const Corsa& c : gruppo) file_di(c).libera(c.da, c.a);
  return fusa;
}

}  // namespace tavo
