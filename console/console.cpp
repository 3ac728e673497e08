#include "console/console.h"

#include <cstdio>

#include "console/io.h"

namespace console {

void Console::diagnostic(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool Console::flush_diagnostics() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

std::string_view degree_sign() { return utf8_locale() ? "\xC2\xB0" : "\xF8"; }

}  // namespace console
