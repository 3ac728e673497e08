// The external way in four parts: the run format with its reader and writer (corsa), the
// merges (fusione), the gathering (raccolta) and the walk (cammino). This file sizes them from
// the budget and runs them in turn.
#include "tool/motore/esterno.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <vector>

#include "tool/motore/cammino.h"
#include "tool/motore/corsa.h"
#include "tool/motore/fili.h"
#include "tool/motore/fusione.h"
#include "tool/motore/raccolta.h"

namespace tavo {

namespace {

// Least sizes, so that tiny Misure still make progress.
constexpr std::size_t kCorsaMin = 256;
constexpr std::size_t kMemoriaMin = 16 << 10;

}  // namespace

struct Esterno::Stato {
  explicit Stato(const Misure& m)
      : memoria(std::max(m.memoria, kMemoriaMin)),
        // Every run merged at once takes a read buffer of at least kBufferMin.
        ventaglio(std::clamp<std::size_t>(m.ventaglio, 2,
                                          std::max<std::size_t>(memoria / (8 * kBufferMin), 2))),
        buffer(std::max(kBufferMin, memoria / (4 * (ventaglio + 4)))),
        corsa(std::clamp<std::size_t>(m.corsa ? m.corsa : memoria / 10 * 3, kCorsaMin,
                                      std::min<std::size_t>(memoria / 10 * 3, 0xFFFF0000u))),
        fili(std::clamp(processori(), 1u, kFili)),
        due(TipoCorsa::contenuti, buffer, ventaglio),
        uno(TipoCorsa::record, buffer, ventaglio),
        raccolta(corsa,
                 {fili, m.parallelo,
                  std::clamp<std::size_t>(memoria / (32 * fili), kElementoMax, 1 << 20)},
                 uno, due) {}

  const std::size_t memoria, ventaglio, buffer, corsa;
  const unsigned fili;
  // The runs of each list, and the gathering that writes them (which ends before they go).
  Pila due, uno;
  Raccolta raccolta;
  // The missing numbers, one set for each range of records the walk was cut into.
  std::vector<std::unique_ptr<Mancanti>> mancanti;
  bool pronto = false;
  std::exception_ptr guasto;

  void calcola() {
    raccolta.aspetta();
    if (raccolta.in_memoria()) {
      // Everything in one run: no disk at all.
      const Ordinata o = raccolta.ordina();
      CorsaInMemoria f1(o.base, o.primo, o.meta), f2(o.base, o.meta, o.fine);
      const auto record = static_cast<std::size_t>(o.meta - o.primo);
      mancanti.push_back(std::make_unique<Mancanti>(record, buffer, ventaglio, ventaglio));
      confronta_sorgenti(f1, f2, *mancanti[0]);
      raccolta.libera();
      return;
    }
    raccolta.svuota();
    raccolta.libera();
    cammina(uno, due, {memoria, buffer, ventaglio, fili}, mancanti);
  }

  bool mancante(std::uint64_t numero) {
    // Every set moves on to numero, whichever holds it.
    bool trovato = false;
    for (auto& m : mancanti) trovato = m->contiene(numero) || trovato;
    return trovato;
  }

  // Runs f, marking the object broken when it throws: a half-done pass gives no answers.
  template <class F>
  auto custodito(F&& f) {
    if (guasto) std::rethrow_exception(guasto);
    try {
      return f();
    } catch (...) {
      guasto = std::current_exception();
      // No thread outlives a failure; what the writing one met no longer matters.
      raccolta.lascia();
      throw;
    }
  }
};

Esterno::Esterno(const Misure& m) : s_(std::make_unique<Stato>(m)) {}
Esterno::~Esterno() = default;

void Esterno::contenuto2(const char* s, std::size_t n) {
  assert(n <= kContenuto && !s_->pronto);
  if (n == 0) return;
  s_->custodito([&] { s_->raccolta.metti(s, n, false, 0); });
}

void Esterno::record1(const char* s, std::size_t n, std::uint64_t numero) {
  assert(n >= 1 && n < kContenuto && !s_->pronto);
  s_->custodito([&] { s_->raccolta.metti(s, n, true, numero); });
}

void Esterno::calcola() {
  assert(!s_->pronto);
  s_->custodito([&] { s_->calcola(); });
  s_->pronto = true;
}

bool Esterno::mancante(std::uint64_t numero) {
  assert(s_->pronto || s_->guasto);
  return s_->custodito([&] { return s_->mancante(numero); });
}

}  // namespace tavo
