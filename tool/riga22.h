// The progress line of a long comparison, below the panel.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"
#include "tool/motore/confronto.h"

namespace tavo {

// The line for p, secondi seconds into the pass: the phase, and the share done where the size
// is known, else what has been done (names or bytes) or the time.
std::string testo_avanzamento(const Progresso& p, std::int64_t secondi);

// Draws the progress on its row and presents it, once the pass has run for a second; the row
// is the console's status row, so that a short window still shows it.
class Riga22 : public Avanzamento {
 public:
  using Orologio = std::function<std::chrono::steady_clock::time_point()>;
  explicit Riga22(console::Console& con, Orologio orologio = std::chrono::steady_clock::now);

  void avanza(const Progresso& p) override;

 private:
  console::Console& con_;
  Orologio orologio_;
  std::chrono::steady_clock::time_point inizio_;
  std::size_t scritto_ = 0;  // the longest line drawn, cleared by a shorter one
};

}  // namespace tavo
