// The tool's flow: start-up, menu, help, the comparison and its end screens.
#pragma once

#include "console/console.h"

namespace tavo {

// Runs the whole tool on con in the current directory; gives the exit status
// (0 after the completion screen, 1 after ESC or an error screen).
int esegui(console::Console& con);

}  // namespace tavo
