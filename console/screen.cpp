#include "console/screen.h"

#include <cassert>
#include <cstdio>
#include <vector>

namespace console {

Screen::Screen(unsigned char attribute) : attribute_(attribute) { clear(); }

void Screen::clear() {
  cells_.fill(Cell{' ', attribute_});
  col_ = row_ = 1;
  ++version_;
}

void Screen::move(int col, int row) {
  // A column of 0 or less (a title wider than the screen, centred) stands for column 1.
  col_ = col < 1 ? 1 : col;
  row_ = row;
}

int Screen::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vprint(format, args);
  va_end(args);
  return n;
}

int Screen::vprint(const char* format, va_list args) {
  char small[256];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    write(std::string_view(small, static_cast<std::size_t>(n)));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    write(std::string_view(big.data(), static_cast<std::size_t>(n)));
  }
  va_end(again);
  return n;
}

void Screen::write(std::string_view bytes) {
  for (char c : bytes) put(static_cast<unsigned char>(c));
}

void Screen::scroll() {
  for (int i = 0; i < kColumns * (kRows - 1); ++i) cells_[i] = cells_[i + kColumns];
  for (int i = kColumns * (kRows - 1); i < kColumns * kRows; ++i) cells_[i] = Cell{' ', attribute_};
}

void Screen::put(unsigned char ch) {
  // A cursor left outside the screen (column 81 after a cell write, or a move off the edge)
  // is brought back the way the console would: to the start of the next row.
  if (col_ < 1) col_ = 1;
  if (row_ < 1) row_ = 1;
  if (col_ > kColumns) {
    col_ = 1;
    ++row_;
  }
  while (row_ > kRows) {
    scroll();
    --row_;
  }
  cells_[(row_ - 1) * kColumns + (col_ - 1)] = Cell{ch, attribute_};
  ++version_;
  if (++col_ > kColumns) {
    col_ = 1;
    if (++row_ > kRows) {
      scroll();
      row_ = kRows;
    }
  }
}

void Screen::cursor(int& col, int& row) const {
  col = col_;
  row = row_;
}

void Screen::write_cell(unsigned char ch, unsigned char attr) {
  // The write service moves neither the cursor nor the screen; off-screen it writes nothing.
  if (col_ < 1 || col_ > kColumns || row_ < 1 || row_ > kRows) return;
  cells_[(row_ - 1) * kColumns + (col_ - 1)] = Cell{ch, attr};
  ++version_;
}

void Screen::set_cursor(int col, int row) {
  col_ = col;
  row_ = row;
}

const Cell& Screen::at(int col, int row) const {
  assert(col >= 1 && col <= kColumns && row >= 1 && row <= kRows);
  return cells_[(row - 1) * kColumns + (col - 1)];
}

std::string Screen::row_text(int row) const {
  std::string s(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c) s[c - 1] = static_cast<char>(at(c, row).ch);
  return s;
}

}  // namespace console
