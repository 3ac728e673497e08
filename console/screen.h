// The 80x25 text screen model: cells of a code page 437 byte and an attribute, one cursor.
#pragma once

#include <array>
#include <cstdarg>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// Light grey on black: the attribute a cleared cell gets unless the console says otherwise.
inline constexpr unsigned char kDefaultAttribute = 0x07;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = kDefaultAttribute;
};

// The screen as the program sees it. Positions are column and row counted from 1.
// The cursor column may stand at kColumns + 1 after a cell write in the last column.
class Screen {
 public:
  explicit Screen(unsigned char attribute = kDefaultAttribute);

  // Every cell blank in the current attribute; cursor to column 1, row 1.
  void clear();
  // Later output starts at (col, row); a column of 0 or less is taken as column 1 of that row.
  void move(int col, int row);
  // Formatted output at the cursor in the current attribute: wraps after the last column and
  // scrolls up one row past the last row. Gives the number of bytes written.
  int print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprint(const char* format, va_list args);
  // Writes bytes as formatted output does (no conversion).
  void write(std::string_view bytes);
  void put(unsigned char ch);

  // The three video services: read the cursor, write a cell at the cursor without moving it,
  // set the cursor (column kColumns + 1 allowed).
  void cursor(int& col, int& row) const;
  void write_cell(unsigned char ch, unsigned char attr);
  void set_cursor(int col, int row);

  const Cell& at(int col, int row) const;
  // The bytes of one row, all kColumns of them.
  std::string row_text(int row) const;
  unsigned char attribute() const { return attribute_; }
  int col() const { return col_; }
  int row() const { return row_; }
  // Counts every change, so a display can tell whether it has something new to show.
  unsigned long version() const { return version_; }

 private:
  void scroll();
  std::array<Cell, kColumns * kRows> cells_;
  unsigned char attribute_;
  int col_ = 1;
  int row_ = 1;
  unsigned long version_ = 0;
};

}  // namespace console
