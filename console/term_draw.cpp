#include "console/term_draw.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "console/cp437.h"
#include "console/io.h"

namespace console::term {

namespace {

static_assert(sizeof(chtype) <= sizeof(unsigned long) && sizeof(attr_t) <= sizeof(unsigned long));

// The notice in ever shorter forms; each still says the size needed.
constexpr std::string_view kTooSmall[] = {"Finestra troppo piccola: servono almeno 79x20",
                                          "Servono 79x20", "79x20"};

// text split into rows of at most width characters, at blanks; a word wider than that is cut
// after an 'x' (79x / 20) where that fits, else at the width.
std::vector<std::string> wrap(std::string_view text, std::size_t width, bool& broken) {
  std::vector<std::string> rows;
  broken = false;
  std::string row;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (!row.empty() && row.size() + 1 + word.size() <= width) {
      row += ' ';
      row += word;
      continue;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    row.clear();
    while (word.size() > width) {
      broken = true;
      std::size_t cut = word.substr(0, width).rfind('x');
      cut = cut == std::string_view::npos ? width : cut + 1;
      rows.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    row = word;
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

// Whether the locale's character set has u as one printable single-width character.
bool locale_has(char32_t u) {
  if (ascii_locale()) return false;
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(u), &state);
  return n != static_cast<std::size_t>(-1) && n > 0 && wcwidth(static_cast<wchar_t>(u)) == 1;
}

// Curses colour numbers of the PC's colours 0 to 7 (the PC has blue at 1 and red at 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

std::vector<std::string> small_notice(int cols, int rows) {
  if (cols <= 0 || rows <= 0) return {};
  // The longest form that fits with its words whole; else the size alone, cut as it must be.
  std::vector<std::string> lines;
  bool cut = false;
  for (std::string_view form : kTooSmall) {
    lines = wrap(form, static_cast<std::size_t>(cols), cut);
    if (!cut && lines.size() <= static_cast<std::size_t>(rows)) return lines;
  }
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

int model_row(const Screen& s, int row, int rows, int status_row) {
  if (row != rows || status_row <= rows || status_row > kRows) return row;
  return s.row_text(status_row).find_first_not_of(' ') == std::string::npos ? row : status_row;
}

Painter::Painter() {
  setup_colours();
  const bool utf8 = utf8_locale();
  // How each code page 437 byte is drawn: a wide character, or a curses character (ASCII or
  // line drawing).
  for (int b = 0; b < 256; ++b) {
    Glyph& glyph = glyphs_[b];
    const unsigned char byte = static_cast<unsigned char>(b);
    const char32_t u = cp437_to_unicode(byte);
    if (u >= 0x20 && u < 0x7F) {
      glyph.ch = static_cast<chtype>(u);
    } else if ((utf8 && wcwidth(static_cast<wchar_t>(u)) == 1) || (!utf8 && locale_has(u))) {
      glyph.wide = true;
      glyph.wc = static_cast<wchar_t>(u);
    } else if (const char line = cp437_line_drawing(byte); line && NCURSES_ACS(line)) {
      glyph.ch = NCURSES_ACS(line);
    } else {
      glyph.ch = static_cast<chtype>(static_cast<unsigned char>(cp437_ascii(byte)));
    }
  }
}

void Painter::invalidate() {
  full_ = true;
  cursor_known_ = false;
}

void Painter::setup_colours() {
  const char* no_color = std::getenv("NO_COLOR");
  if (!has_colors() || (no_color && *no_color) || start_color() == ERR) return;
  use_default_colors();
  colours_ = COLORS >= 16 ? Colours::kSixteen : Colours::kEight;
}

short Painter::pair_for(short fg, short bg) {
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    if (pairs_[i] == std::make_pair(fg, bg)) return static_cast<short>(i + 1);
  if (static_cast<int>(pairs_.size()) + 1 >= COLOR_PAIRS) return 0;
  const short n = static_cast<short>(pairs_.size() + 1);
  if (init_pair(n, fg, bg) == ERR) return 0;
  pairs_.emplace_back(fg, bg);
  return n;
}

const Painter::Style& Painter::style_for(unsigned char attr) {
  if (styled_[attr]) return styles_[attr];
  Style s;
  attr_t attrs = A_NORMAL;
  if (attr & 0x80) attrs |= A_BLINK;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  // The default attribute is the terminal's own colours, not grey on black.
  if ((attr & 0x7F) != kDefaultAttribute) {
    if (colours_ == Colours::kNone) {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 0x08) attrs |= A_BOLD;
    } else {
      short curses_fg = kCursesColour[fg & 0x07];
      if (fg & 0x08) {
        if (colours_ == Colours::kSixteen)
          curses_fg = static_cast<short>(curses_fg + 8);
        else
          attrs |= A_BOLD;
      }
      s.pair = pair_for(curses_fg, kCursesColour[bg]);
    }
  }
  s.attrs = attrs;
  styles_[attr] = s;
  styled_[attr] = true;
  return styles_[attr];
}

void Painter::draw_cell(const Screen& s, int col, int row, int at_row) {
  const Cell& cell = s.at(col, row);
  const Glyph& gl = glyphs_[cell.ch];
  const Style& st = style_for(cell.attr);
  const attr_t attrs = static_cast<attr_t>(st.attrs);
  if (gl.wide) {
    const wchar_t text[2] = {gl.wc, L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, st.pair, nullptr);
    mvwadd_wch(stdscr, at_row - 1, col - 1, &cc);
  } else {
    mvwaddch(stdscr, at_row - 1, col - 1, static_cast<chtype>(gl.ch) | attrs | COLOR_PAIR(st.pair));
  }
}

void Painter::set_cursor_visible(bool visible) {
  if (cursor_known_ && visible == cursor_visible_) return;
  // After the terminal was re-entered behind curses' back its idea of the cursor is stale.
  if (!cursor_known_) curs_set(visible ? 0 : 1);
  curs_set(visible ? 1 : 0);
  cursor_known_ = true;
  cursor_visible_ = visible;
}

void Painter::refresh() {
  if (full_) clearok(curscr, TRUE);
  full_ = false;
  wrefresh(stdscr);
}

void Painter::show_small() {
  if (small_ && !full_) return;  // the notice is up already
  werase(stdscr);
  int row = 0;
  for (const std::string& line : small_notice(COLS, LINES))
    mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
  small_ = true;
  set_cursor_visible(false);
  refresh();
}

void Painter::set_status_row(int row) {
  status_row_ = row;
  full_ = true;
}

void Painter::show(const Screen& s) {
  if (COLS < kMinColumns || LINES < kMinRows) {
    show_small();
    return;
  }
  if (small_) {
    small_ = false;
    full_ = true;
  }
  // Nothing new: nothing to send, not even a refresh.
  if (!full_ && s.version() == shown_version_ && s.col() == shown_col_ && s.row() == shown_row_)
    return;
  const int rows = std::min(kRows, LINES);
  const int cols = std::min(kColumns, COLS);
  shown_col_ = s.col();
  shown_row_ = s.row();
  if (full_ || s.version() != shown_version_) {
    if (full_) werase(stdscr);
    const int last = model_row(s, rows, rows, status_row_);
    for (int row = 1; row <= rows; ++row)
      for (int col = 1; col <= cols; ++col) draw_cell(s, col, row == rows ? last : row, row);
    shown_version_ = s.version();
  }
  const bool visible = s.col() >= 1 && s.col() <= cols && s.row() >= 1 && s.row() <= rows;
  if (visible) wmove(stdscr, s.row() - 1, s.col() - 1);
  set_cursor_visible(visible);
  refresh();
}

}  // namespace console::term
