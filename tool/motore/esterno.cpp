// The external way in four parts: the run format with its reader and writer (corsa), the
// merges (fusione), the gathering (raccolta) and the walk (cammino). This file sizes them from
// the budget and runs them in turn.
#include "tool/motore/esterno.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "tool/motore/bisogni.h"
#include "tool/motore/cammino.h"
#include "tool/motore/corsa.h"
#include "tool/motore/fili.h"
#include "tool/motore/fusione.h"
#include "tool/motore/raccolta.h"

namespace tavo {

namespace {

// Least sizes, so that tiny Misure still make progress.
constexpr std::size_t kCorsaMin = 256;

}  // namespace

struct Esterno::Stato {
  explicit Stato(const Misure& m)
      : memoria(std::max(m.memoria, kMemoriaEsterno)),
        // Every run merged at once takes a read buffer of at least kBufferMin.
        ventaglio(std::clamp<std::size_t>(m.ventaglio, 2,
                                          std::max<std::size_t>(memoria / (8 * kBufferMin), 2))),
        buffer(std::max(kBufferMin, memoria / (4 * (ventaglio + 4)))),
        // Each list gathers into two runs of its own: 0.6 of the budget for the four.
        corsa(std::clamp<std::size_t>(m.corsa ? m.corsa : memoria / 20 * 3, kCorsaMin,
                                      std::min<std::size_t>(memoria / 20 * 3, 0xFFFF0000u))),
        fili(std::clamp(processori(), 1u, kFili)),
        file(m.file),
        parti{fili, m.parallelo,
              std::clamp<std::size_t>(memoria / (64 * fili), kElementoMax, 1 << 20)},
        due(TipoCorsa::contenuti, buffer, ventaglio),
        uno(TipoCorsa::record, buffer, ventaglio),
        raccolta1(corsa, parti, uno, true),
        raccolta2(corsa, parti, due, false) {}

  const std::size_t memoria, ventaglio, buffer, corsa;
  const unsigned fili;
  const std::size_t file;
  const Parti parti;
  // The runs of each list, and the gathering of each, which writes them (and ends before
  // they go).
  Pila due, uno;
  Raccolta raccolta1, raccolta2;
  // The closing of the files of uno and due once walked (and ends before they go).
  Filo chiusure[2];
  // One more than the last number of a record given.
  std::uint64_t numeri = 0;
  // The missing numbers: one bit a record when that fits half of the budget, which the walk's
  // read buffers leave; else one set for each range of records the walk was cut into, which
  // take a fifth, spilled to files beyond it.
  std::optional<Segnati> segnati;
  std::vector<std::unique_ptr<Mancanti>> mancanti;
  // Beside the bits, the missing records' bytes, while they fit: the walk's read buffers take
  // half of the budget, the bits and the pieces the other half. Putting them in order, once
  // the buffers are gone, takes as much as the bits again and less than the pieces.
  std::optional<Testi> testi;
  bool tieni_testi = false;
  bool pronto = false;
  // The first failure; the two lists may be given on two threads, so it is set under a lock.
  std::atomic<bool> rotto{false};
  std::mutex turno_guasto;
  std::exception_ptr guasto;

  void calcola() {
    raccolta1.aspetta();
    raccolta2.aspetta();
    uno.aspetta();
    due.aspetta();
    if (Segnati::memoria_per(numeri) <= memoria / 2) {
      segnati.emplace(numeri);
      if (tieni_testi)
        testi.emplace(memoria / 2 - static_cast<std::size_t>(Segnati::memoria_per(numeri)));
    }
    if (raccolta1.in_memoria() && raccolta2.in_memoria()) {
      // Each list in one run: no disk at all.
      const Ordinata o1 = raccolta1.in_ordine(), o2 = raccolta2.in_ordine();
      CorsaInMemoria f1(o1.base, o1.da, o1.a), f2(o2.base, o2.da, o2.a);
      if (segnati) {
        if (testi) testi->prepara(1);
        confronta_sorgenti(f1, f2, *segnati, testi ? &*testi : nullptr, 0);
      } else {
        const auto record = static_cast<std::size_t>(o1.a - o1.da);
        mancanti.push_back(std::make_unique<Mancanti>(record, buffer, ventaglio, ventaglio));
        confronta_sorgenti(f1, f2, *mancanti[0]);
      }
      raccolta1.libera();
      raccolta2.libera();
      return;
    }
    // The last runs of the two lists side by side, as the gathering wrote the runs before.
    Filo secondo([this] {
      raccolta2.svuota();
      raccolta2.libera();
    });
    raccolta1.svuota();
    raccolta1.libera();
    secondo.aspetta();
    // The walk only reads, from the page cache: it takes more threads than a sort.
    cammina(uno, due, {memoria, buffer, ventaglio, std::clamp(processori(), 1u, 2 * kFili), file},
            segnati ? &*segnati : nullptr, testi ? &*testi : nullptr, mancanti);
    // Closing a file frees its pages one by one, some 30 ms for those of 3M paths: the two
    // lists' side by side, while the answers are written.
    chiusure[0].avvia([this] { uno.elimina(); });
    chiusure[1].avvia([this] { due.elimina(); });
  }

  bool mancante(std::uint64_t numero) {
    if (segnati) return numero < numeri && segnati->contiene(numero);
    // Every set moves on to numero, whichever holds it.
    bool trovato = false;
    for (auto& m : mancanti) trovato = m->contiene(numero) || trovato;
    return trovato;
  }

  // Runs f, marking the object broken when it throws: a half-done pass gives no answers. The
  // gathering r (or both, for none) has no thread left when a failure leaves.
  template <class F>
  auto custodito(Raccolta* r, F&& f) {
    if (rotto) {
      const std::lock_guard<std::mutex> g(turno_guasto);
      std::rethrow_exception(guasto);
    }
    try {
      return f();
    } catch (...) {
      {
        const std::lock_guard<std::mutex> g(turno_guasto);
        if (!guasto) guasto = std::current_exception();
        rotto = true;
      }
      // What the writing threads met no longer matters.
      if (r) {
        r->lascia();
      } else {
        raccolta1.lascia();
        raccolta2.lascia();
      }
      throw;
    }
  }
};

Esterno::Esterno(const Misure& m) : s_(std::make_unique<Stato>(m)) {}
Esterno::~Esterno() = default;

void Esterno::contenuto2(const char* s, std::size_t n) {
  assert(n <= kContenuto && !s_->pronto);
  if (n == 0) return;
  s_->custodito(&s_->raccolta2, [&] { s_->raccolta2.metti(s, n, 0); });
}

void Esterno::record1(const char* s, std::size_t n, std::uint64_t numero) {
  assert(n >= 1 && n < kContenuto && !s_->pronto);
  s_->custodito(&s_->raccolta1, [&] { s_->raccolta1.metti(s, n, numero); });
  s_->numeri = numero + 1;
}

void Esterno::tieni_mancanti() {
  assert(!s_->pronto);
  s_->tieni_testi = true;
}

void Esterno::calcola() {
  assert(!s_->pronto);
  s_->custodito(nullptr, [&] { s_->calcola(); });
  s_->pronto = true;
}

bool Esterno::a_caso() const { return s_->pronto && !s_->rotto && s_->segnati; }

bool Esterno::mancante_a_caso(std::uint64_t numero) const {
  assert(a_caso());
  return numero < s_->numeri && s_->segnati->contiene(numero);
}

bool Esterno::mancanti_in_ordine(const std::function<void(const char*, std::size_t)>& f) {
  assert(s_->pronto);
  const bool tutti = a_caso() && s_->testi && s_->testi->tutti();
  if (tutti) s_->testi->in_ordine(*s_->segnati, f);
  s_->testi.reset();
  return tutti;
}

bool Esterno::mancante(std::uint64_t numero) {
  assert(s_->pronto || s_->rotto);
  return s_->custodito(nullptr, [&] { return s_->mancante(numero); });
}

std::size_t memoria_minima_esterno() { return kMemoriaEsterno; }

}  // namespace tavo
