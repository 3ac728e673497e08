// The error screen that ends a run, and the exit it throws.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tavo {

// Thrown to end the run with an exit status once a final screen has been dismissed.
struct Fine {
  int stato;
};

// Where the tool's texts start.
inline constexpr int kColonnaTesti = 3;
// The prompt of the final screens.
inline constexpr const char* kPremiPerUscire = "Premere un tasto per uscire . . .";

// The row of the progress line of a long comparison.
inline constexpr int kRigaAvanzamento = 22;

// Clears the progress line.
void pulisci_avanzamento(console::Screen& s);

// testo padded with trailing blanks to larghezza.
std::string riempito(const char* testo, int larghezza);

// The error screen: shows messaggio over the current screen, waits for a key, clears the
// screen and ends the run with status 1 (throws Fine).
[[noreturn]] void errore(console::Console& con, std::string_view messaggio);

}  // namespace tavo
