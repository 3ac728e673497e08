/*
 * Checks the kit on Screen objects, reading back characters, attributes and the cursor after the
 * drawing calls. Expected rows are built as full 80-column strings, so stray output beside a run
 * or the panel fails too. Each test makes its own Screen, so no state passes between them.
 */
#include "screen/kit.h"

#include <gtest/gtest.h>

#include <string>

namespace schermo {
namespace {

using console::Screen;

// Code page 437 text of a row, with the panel pieces spelt as in the screen bytes.
std::string riga(const std::string& testo) { return testo + std::string(80 - testo.size(), ' '); }

const std::string kRiga77(77, '\xCD');
const std::string kBianco77(77, ' ');

TEST(Rigac, WritesTheRunThroughFormattedOutputAndGivesOne) {
  Screen s;
  s.move(2, 1);
  EXPECT_EQ(rigac(s, 77, static_cast<char>(205)), 1);
  for (int c = 2; c <= 78; ++c) ASSERT_EQ(s.at(c, 1).ch, 205) << c;
  EXPECT_EQ(s.at(79, 1).ch, ' ');
  EXPECT_EQ(s.col(), 79);
  for (int n : {0, -5}) {
    SCOPED_TRACE(n);
    Screen vuoto;
    vuoto.move(4, 4);
    // The loop does not run for 0 or -5, yet the result is still 1.
    EXPECT_EQ(rigac(vuoto, n, 'x'), 1);
    EXPECT_EQ(vuoto.row_text(4), riga(""));
    EXPECT_EQ(vuoto.col(), 4);
  }
}

TEST(Colore, ColoursTheCellsAndLeavesTheCursorAfterThem) {
  Screen s;
  const std::string testo(65, 'c');
  s.move(3, 5);
  colore(s, testo.c_str(), 0x2A);
  for (int c = 3; c <= 67; ++c) {
    ASSERT_EQ(s.at(c, 5).ch, 'c');
    ASSERT_EQ(s.at(c, 5).attr, 0x2A);
  }
  EXPECT_EQ(s.at(2, 5).attr, console::kDefaultAttribute);
  EXPECT_EQ(s.at(68, 5).attr, console::kDefaultAttribute);
  EXPECT_EQ(s.col(), 68);
  EXPECT_EQ(s.row(), 5);
  colore(s, "", 0x0A);
  EXPECT_EQ(s.col(), 68);
}

TEST(Dcolor, InTheLastColumnNeitherWrapsNorScrolls) {
  Screen s;
  // The marker on row 1 would move or vanish if writing in the bottom-right cell scrolled the
  // screen.
  s.move(1, 1);
  s.print("top");
  s.move(80, 25);
  dcolor(s, 'z', 0x0A);
  EXPECT_EQ(s.at(80, 25).ch, 'z');
  EXPECT_EQ(s.at(80, 25).attr, 0x0A);
  EXPECT_EQ(s.row_text(1).substr(0, 3), "top");
  EXPECT_EQ(s.col(), 81);
  EXPECT_EQ(s.row(), 25);
  // The next formatted output starts where dcolor left the cursor.
  s.move(10, 2);
  dcolor(s, 'a', 0x2A);
  s.print("b");
  EXPECT_EQ(s.at(11, 2).ch, 'b');
  EXPECT_EQ(s.at(11, 2).attr, console::kDefaultAttribute);
}

TEST(Cornice, DrawsThePanelRowByRow) {
  Screen s;
  // Row 22 lies below the panel, so only the clear in cornice can remove this text.
  s.move(40, 22);
  s.print("leftover");
  cornice(s);
  EXPECT_EQ(s.row_text(1), riga("\xC9" + kRiga77 + "\xBB"));
  // Side at column 1, 23 blanks to column 24, 24 title characters to 48, 30 blanks to 78, side at
  // 79.
  EXPECT_EQ(s.row_text(2), riga("\xBA" + std::string(23, ' ') + "CONFRONTO DIRECTORY v1.1" +
                                std::string(30, ' ') + "\xBA"));
  EXPECT_EQ(s.row_text(3), riga("\xCC" + kRiga77 + "\xB9"));
  for (int r = 4; r <= 19; ++r) EXPECT_EQ(s.row_text(r), riga("\xBA" + kBianco77 + "\xBA")) << r;
  EXPECT_EQ(s.row_text(20), riga("\xC8" + kRiga77 + "\xBC"));
  for (int r = 21; r <= 25; ++r) EXPECT_EQ(s.row_text(r), riga("")) << r;
  // The title starts at column 25 and ends at column 48.
  EXPECT_EQ(s.at(25, 2).ch, 'C');
  EXPECT_EQ(s.at(48, 2).ch, '1');
  // The separator is drawn last, and its right tee at column 79 leaves the cursor here.
  EXPECT_EQ(s.col(), 80);
  EXPECT_EQ(s.row(), 3);
}

}  // namespace
}  // namespace schermo
