#include "console/console.h"

#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "console/io.h"

namespace console {

namespace {

// Whether s is well-formed UTF-8 (no byte check beyond the shape of the sequences).
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

void Console::diagnostic(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool Console::flush_diagnostics() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void error_line(std::string_view message) {
  // The screen's own texts are code page 437: their accented letters are shown in the locale's
  // character set, UTF-8 or plain ASCII. A message that is UTF-8 already (a system's reason in
  // it) goes as it is. A control character, which would act on the terminal, is shown as '?':
  // the C1 ones too (U+0080 to U+009F, CSI among them), which UTF-8 spells C2 80 to C2 9F.
  std::string testo;
  const bool utf8 = valid_utf8(message);
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      testo += '?';
    } else if (utf8 && b == 0xC2 && static_cast<unsigned char>(message[i + 1]) < 0xA0) {
      testo += '?';
      ++i;
    } else if (b < 0x80 || utf8) {
      testo += c;
    } else if (!utf8_locale()) {
      testo += cp437_ascii(b);
    } else {
      const char32_t u = cp437_to_unicode(b);
      if (u < 0x800) {
        testo += static_cast<char>(0xC0 | (u >> 6));
      } else {
        testo += static_cast<char>(0xE0 | (u >> 12));
        testo += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      }
      testo += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  std::fflush(stdout);  // the two streams keep their order where they are the same file
  std::fprintf(stderr, "tavo: %.*s\n", static_cast<int>(testo.size()), testo.data());
}

std::string_view degree_sign() { return utf8_locale() ? "\xC2\xB0" : "\xF8"; }

}  // namespace console
