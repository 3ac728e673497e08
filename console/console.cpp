#include "console/console.h"

#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "console/io.h"

namespace console {

void Console::diagnostic(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool Console::flush_diagnostics() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

namespace {

// The screen's code page 437 bytes of text in the locale's character set: UTF-8, or else the
// bytes as they are, as the diagnostics' degree sign.
std::string in_locale(std::string_view text) {
  if (!utf8_locale()) return std::string(text);
  std::string out;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    const char32_t u = cp437_to_unicode(b);  // below U+10000: two or three bytes
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

}  // namespace

void error_line(std::string_view message) {
  std::fflush(stdout);  // the two streams keep their order where they are the same file
  const std::string text = in_locale(message);
  std::fprintf(stderr, "tavo: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::string_view degree_sign() { return utf8_locale() ? "\xC2\xB0" : "\xF8"; }

}  // namespace console
