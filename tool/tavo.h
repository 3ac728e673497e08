// The tool's flow: start-up, menu, help, the comparison and its end screens.
#pragma once

#include <string_view>

#include "console/console.h"

namespace tavo {

// Thrown to end the run with an exit status once a final screen has been dismissed.
struct Fine {
  int stato;
};

// Runs the whole tool on con in the current directory; gives the exit status
// (0 after the completion screen, 1 after ESC or an error screen).
int esegui(console::Console& con);

// The error screen: shows messaggio over the current screen, waits for a key, clears the
// screen and ends the run with status 1 (throws Fine).
[[noreturn]] void errore(console::Console& con, std::string_view messaggio);

}  // namespace tavo
