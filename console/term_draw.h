// Drawing the screen model with curses: code page 437 glyphs, PC colours, the cells that
// changed, and a notice when the window is too small for the tool's screens.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"

namespace console::term {

// The tool's screens keep to the top 20 rows and the first 79 columns.
inline constexpr int kMinColumns = 79;
inline constexpr int kMinRows = 20;

// The rows of the notice that a window of cols x rows is too small, each at most cols wide and
// at most rows of them: the whole sentence, wrapped where it must, or a shorter form that
// still gives the size needed.
std::vector<std::string> small_notice(int cols, int rows);

// The row of s that window row `row` shows, in a window of `rows` rows: the same row, or on the
// last one the status row (0: none) while that is below the window and not blank.
int model_row(const Screen& s, int row, int rows, int status_row);

// Shows a screen model on curses' standard screen. Made once curses is started.
class Painter {
 public:
  Painter();
  // Shows every cell that changed since the last call, then the cursor; at most what the window
  // holds, or the notice when it is too small.
  void show(const Screen& s);
  // The terminal's contents are unknown (resized, re-entered): the next show draws them all.
  void invalidate();
  // Row of the screen that holds a status line, kept in view on a short window (0: none).
  void set_status_row(int row);

 private:
  struct Glyph {
    bool wide = false;
    wchar_t wc = L' ';
    unsigned long ch = ' ';  // a curses chtype
  };
  struct Style {
    unsigned long attrs = 0;  // curses attr_t
    short pair = 0;
  };
  enum class Colours { kNone, kEight, kSixteen };

  void setup_colours();
  short pair_for(short fg, short bg);
  const Style& style_for(unsigned char attr);
  // Draws the cell of s at col, row on window row at_row.
  void draw_cell(const Screen& s, int col, int row, int at_row);
  void set_cursor_visible(bool visible);
  void show_small();
  void refresh();

  Colours colours_ = Colours::kNone;
  std::vector<std::pair<short, short>> pairs_;
  Style styles_[256] = {};
  bool styled_[256] = {};
  Glyph glyphs_[256] = {};
  unsigned long shown_version_ = 0;
  int shown_col_ = 0;
  int shown_row_ = 0;
  int status_row_ = 0;
  bool full_ = true;
  bool small_ = false;
  bool cursor_known_ = false;
  bool cursor_visible_ = true;
};

}  // namespace console::term
