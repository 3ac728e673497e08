// How far the pass has got, told to its Avanzamento a few times a second at most.
#pragma once

#include <chrono>
#include <cstdint>

#include "tool/motore/progresso.h"

namespace tavo {

// The clock is read once per piece of work (a block, some thousand records), not per record.
class Notiziario {
 public:
  explicit Notiziario(Avanzamento* a) : a_(a), p_{Fase::secondo, 0, 0, 0} {}
  Progresso& progresso() { return p_; }
  // A new phase, over a list of totale bytes (0: not known).
  void fase(Fase f, std::uint64_t totale) { p_ = {f, 0, totale, 0}; }
  // Tells the progress, unless it was told less than a fifth of a second ago.
  void forse_racconta() {
    if (!a_) return;
    const auto ora = std::chrono::steady_clock::now();
    if (ora < prossimo_) return;
    prossimo_ = ora + std::chrono::milliseconds(200);
    a_->avanza(p_);
  }
  // The phase's last report, whenever it comes.
  void chiudi() {
    if (!a_) return;
    if (p_.totale > 0) p_.byte = p_.totale;
    a_->avanza(p_);
  }

 private:
  Avanzamento* a_;
  Progresso p_;
  std::chrono::steady_clock::time_point prossimo_{};
};

}  // namespace tavo
