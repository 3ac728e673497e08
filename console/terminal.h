// The real terminal: shows the screen model on the controlling terminal and reads its keys.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace console {

// Takes over the controlling terminal (alternate screen, key modes) until the console is
// destroyed, which restores it. Gives nullptr and a one-line reason in why when the terminal
// cannot be used (TERM unset, unknown or "dumb", no controlling terminal).
std::unique_ptr<Console> open_terminal(std::string& why);

}  // namespace console
