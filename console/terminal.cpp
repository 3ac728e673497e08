#include "console/terminal.h"

namespace console {

std::unique_ptr<Console> open_terminal(std::string& why) {
  why = "terminal not available yet";
  return nullptr;
}

}  // namespace console
