#include "console/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace console {
namespace {

TEST(Cp437, GlyphsOfTheTool) {
  struct Row {
    unsigned char byte;
    char32_t unicode;
    char line;
    char ascii;
  } rows[] = {
      {0xC9, U'╔', 'l', '+'}, {0xCD, U'═', 'q', '='}, {0xBB, U'╗', 'k', '+'},
      {0xBA, U'║', 'x', '|'}, {0xC8, U'╚', 'm', '+'}, {0xBC, U'╝', 'j', '+'},
      {0xCC, U'╠', 't', '+'}, {0xB9, U'╣', 'u', '+'}, {0xC4, U'─', 'q', '-'},
      {0xC5, U'┼', 'n', '+'}, {0x85, U'à', 0, 'a'},   {0x8A, U'è', 0, 'e'},
      {0xF8, U'°', 'f', 'o'}, {0xF1, U'±', 'g', '+'}, {0xDB, U'█', '0', '#'},
      {0x01, U'☺', 0, 'o'},   {0x00, U' ', 0, ' '},   {0xFF, U'\u00A0', 0, ' '},
      {'A', U'A', 0, 'A'},    {' ', U' ', 0, ' '},    {0x7F, U'⌂', 0, '^'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{r.byte});
    EXPECT_EQ(cp437_to_unicode(r.byte), r.unicode);
    EXPECT_EQ(cp437_line_drawing(r.byte), r.line);
    EXPECT_EQ(cp437_ascii(r.byte), r.ascii);
  }
}

TEST(Cp437, NoByteIsShownAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte " << b);
    const char32_t u = cp437_to_unicode(static_cast<unsigned char>(b));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "U+" << std::hex << int(u);
    const char a = cp437_ascii(static_cast<unsigned char>(b));
    EXPECT_TRUE(a >= 0x20 && a <= 0x7E);
    const char l = cp437_line_drawing(static_cast<unsigned char>(b));
    EXPECT_TRUE(l == 0 || (l > 0x20 && l <= 0x7E));
  }
}

TEST(Cp437, TypedCharactersGiveTheirByte) {
  // Every upper byte has a glyph of its own, so the reverse mapping is exact there.
  for (int b = 0x80; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte " << b);
    EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<unsigned char>(b))), b);
  }
  EXPECT_EQ(cp437_from_unicode(U'à'), 0x85);
  EXPECT_EQ(cp437_from_unicode(U'€'), -1);
  EXPECT_EQ(cp437_from_unicode(U'☺'), -1);  // a picture of a control byte, not a key
  EXPECT_EQ(cp437_from_unicode(U'A'), -1);
}

// Names from the environment reach the screen in its code page, whatever the locale writes them
// in; nothing of them can act on a terminal.
TEST(Cp437, TextOfTheLocaleAsTheScreenShowsIt) {
  struct Caso {
    const char* locale;
    std::string testo, atteso;
  } casi[] = {
      {"C.UTF-8", "/home/niccol\xC3\xB2/tmp", "/home/niccol\x95/tmp"},
      {"C.UTF-8", "\xC3\xA0\xC3\xA8\xC3\xA9\xC3\xB9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\x85\x8A\x82\x97 ? ?"},
      {"C.UTF-8", "a\xC3", "a?"},                         // a character cut short
      {"C.UTF-8", "\xFF\xA8z", "??z"},                    // bytes that begin no character
      {"C.UTF-8", "\x1B[2J\x07\x7F\xC2\x9B", "?[2J???"},  // controls, C1 too
      {"C.UTF-8", std::string("a\0b", 3), "a?b"},
      {"C", "niccol\xC3\xB2\x1B", "niccol???"},  // ASCII alone
  };
  const std::string prima = std::setlocale(LC_CTYPE, nullptr);
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.testo);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, c.locale));
    EXPECT_EQ(cp437_from_locale(c.testo), c.atteso);
  }
  std::setlocale(LC_CTYPE, prima.c_str());
}

}  // namespace
}  // namespace console
