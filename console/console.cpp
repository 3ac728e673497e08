#include "console/console.h"

#include <cstdio>

#include "console/io.h"

namespace console {

void Console::diagnostic(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool Console::flush_diagnostics() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void error_line(std::string_view message) {
  std::fflush(stdout);  // the two streams keep their order where they are the same file
  std::fprintf(stderr, "tavo: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::string_view degree_sign() { return utf8_locale() ? "\xC2\xB0" : "\xF8"; }

}  // namespace console
