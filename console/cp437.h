// Code page 437 as a terminal of another character set shows it: Unicode, line drawing, ASCII.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The Unicode character of the byte's glyph on the PC text screen; 0x00 gives a blank, the
// other control bytes their pictures (0x01 is U+263A). Never a control character.
char32_t cp437_to_unicode(unsigned char byte);

// The byte whose glyph is u, for a u above U+007F; -1 when code page 437 has none. The glyphs
// of the control bytes do not count: typing one never gives a control code.
int cp437_from_unicode(char32_t u);

// The letter of the VT100 line-drawing set (as terminfo's acsc names it) whose piece is the
// nearest to the byte's glyph; 0 when none is near enough.
char cp437_line_drawing(unsigned char byte);

// A printable ASCII character (0x20 to 0x7E) that stands for the byte's glyph.
char cp437_ascii(unsigned char byte);

// Text in the locale's character set (a folder's name from the environment) as the screen's
// code page 437: each character the code page has, one byte each; '?' for the others, for
// bytes that are no character of the locale and for control characters, which would act on a
// terminal rather than be shown.
std::string cp437_from_locale(std::string_view text);

}  // namespace console
