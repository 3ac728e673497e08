/*
 * Checks the screen model through its public calls: each test places the cursor on a fresh Screen,
 * writes, and reads back cells and cursor. Formatted output wraps and scrolls, while cell writes
 * do neither, and the tests at column 80, column 81 and row 25 pin that difference.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Screen, ClearBlanksEveryCellInTheCurrentAttributeAndHomesTheCursor) {
  Screen s(0x1E);
  s.move(10, 10);
  s.print("xyz");
  s.clear();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      // ASSERT stops at the first wrong cell; EXPECT could report all 2000.
      ASSERT_EQ(s.at(c, r).ch, ' ');
      ASSERT_EQ(s.at(c, r).attr, 0x1E);
    }
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 1);
}

TEST(Screen, PrintFormatsAtTheCursorAndLeavesItAfterTheLastCharacter) {
  Screen s;
  s.move(3, 5);
  EXPECT_EQ(s.print("%s=%d", "i", 99), 4);
  EXPECT_EQ(s.row_text(5).substr(0, 8), "  i=99  ");
  EXPECT_EQ(s.col(), 7);
  EXPECT_EQ(s.row(), 5);
}

TEST(Screen, PrintWrapsAfterTheLastColumn) {
  Screen s;
  s.move(79, 4);
  s.print("abc");
  EXPECT_EQ(s.at(79, 4).ch, 'a');
  EXPECT_EQ(s.at(80, 4).ch, 'b');
  EXPECT_EQ(s.at(1, 5).ch, 'c');
  EXPECT_EQ(s.col(), 2);
  EXPECT_EQ(s.row(), 5);
}

// The x fills the last cell and scrolls at once, which carries it to row 24, so the y lands at
// column 1 of the blanked row 25.
TEST(Screen, PrintPastTheBottomRowScrollsUpOneRow) {
  Screen s;
  s.move(1, 1);
  s.print("top");
  s.move(1, 2);
  s.print("second");
  s.move(80, 25);
  s.print("xy");
  EXPECT_EQ(s.row_text(1).substr(0, 6), "second");
  EXPECT_EQ(s.at(80, 24).ch, 'x');
  EXPECT_EQ(s.at(1, 25).ch, 'y');
  EXPECT_EQ(s.row_text(25).substr(1), std::string(79, ' '));
  EXPECT_EQ(s.col(), 2);
  EXPECT_EQ(s.row(), 25);
}

TEST(Screen, FillingTheBottomRightCellThroughPrintScrolls) {
  Screen s;
  s.move(1, 1);
  s.print("top");
  s.move(80, 25);
  s.print("z");
  EXPECT_EQ(s.at(80, 24).ch, 'z');
  EXPECT_EQ(s.row_text(1).substr(0, 3), "   ");
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 25);
}

TEST(Screen, CellWriteNeitherMovesTheCursorNorScrolls) {
  Screen s;
  s.move(80, 25);
  s.write_cell('q', 0x2A);
  EXPECT_EQ(s.at(80, 25).ch, 'q');
  EXPECT_EQ(s.at(80, 25).attr, 0x2A);
  EXPECT_EQ(s.col(), 80);
  EXPECT_EQ(s.row(), 25);
  s.set_cursor(81, 25);
  s.write_cell('r', 0x0A);  // off the screen: nothing is written
  EXPECT_EQ(s.at(80, 25).ch, 'q');
  int col, row;
  s.cursor(col, row);
  EXPECT_EQ(col, 81);
  EXPECT_EQ(row, 25);
}

// The column is brought back before the byte is stored: 81 in row 3 becomes 1 in row 4.
TEST(Screen, PrintFromColumn81ContinuesOnTheNextRow) {
  Screen s;
  s.set_cursor(81, 3);
  s.print("k");
  EXPECT_EQ(s.at(1, 4).ch, 'k');
}

// 300 bytes exceed the 256-byte buffer in vprint and take its second formatting pass. They fill
// three rows of 80 and 60 columns of row 4.
TEST(Screen, LongFormattedOutputIsWrittenWhole) {
  Screen s;
  std::string lungo(300, 'w');
  s.print("%s", lungo.c_str());
  EXPECT_EQ(s.row_text(4).substr(0, 60), std::string(60, 'w'));
  EXPECT_EQ(s.at(61, 4).ch, ' ');
}

}  // namespace
}  // namespace console
