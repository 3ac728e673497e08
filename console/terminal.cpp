#include "console/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/keys.h"

namespace console {

namespace {

// ESC alone is reported after this long; the ESCDELAY environment variable overrides it.
constexpr int kEscDelayMs = 50;

// The tool's screens keep to the top 20 rows and the first 79 columns.
constexpr int kMinColumns = 79;
constexpr int kMinRows = 20;
constexpr const char kTooSmall[] = "Finestra troppo piccola: servono almeno 79x20";

// Status when the terminal goes away: as for a hang-up signal.
constexpr int kGoneStatus = 128 + SIGHUP;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kControlSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// What the signal handlers and the exit hook may touch: plain data, set up before the
// handlers are installed.
struct Shared {
  int fd = -1;  // the controlling terminal, read and write
  int wake_read = -1;
  int wake_write = -1;
  termios shell{};       // the modes found at start, given back at every exit
  termios prog{};        // the modes the console runs in
  char leave[256] = {};  // attributes off, cursor shown, keypad off, alternate screen left
  std::size_t leave_len = 0;
  char enter[128] = {};  // alternate screen and keypad back on
  std::size_t enter_len = 0;
  volatile sig_atomic_t active = 0;   // the terminal is in the console's modes
  volatile sig_atomic_t in_key = 0;   // key() is running and acts on signals itself
  volatile sig_atomic_t repaint = 0;  // a handler left and re-entered the terminal
  volatile sig_atomic_t pending[NSIG] = {};
};

Shared g_shared;

bool is_one_of(int sig, const int* list, std::size_t n) {
  return std::find(list, list + n, sig) != list + n;
}

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The async-signal-safe way out: the precomputed leave string and the saved modes.
void raw_leave() {
  if (!g_shared.active) return;
  g_shared.active = 0;
  write_all(g_shared.fd, g_shared.leave, g_shared.leave_len);
  tcsetattr(g_shared.fd, TCSANOW, &g_shared.shell);
}

void raw_enter() {
  tcsetattr(g_shared.fd, TCSANOW, &g_shared.prog);
  write_all(g_shared.fd, g_shared.enter, g_shared.enter_len);
  g_shared.active = 1;
  g_shared.repaint = 1;
}

// Stops the process as Ctrl-Z does by default; returns once it is continued.
void stop_self() {
  struct sigaction dfl = {};
  struct sigaction old = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &old);
  sigset_t mask, prev;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &mask, &prev);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &prev, nullptr);
  sigaction(SIGTSTP, &old, nullptr);
}

extern "C" void on_signal(int sig) {
  const int saved_errno = errno;
  if (is_one_of(sig, kCrashSignals, std::size(kCrashSignals))) {
    // Give the terminal back, then die of the signal as if there were no handler.
    raw_leave();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved_errno;
    return;
  }
  // While key() waits (or the terminal is not ours) the signal is only recorded. Outside
  // key() the tool may be busy for long: Ctrl-C and Ctrl-Z must act at once all the same.
  if (g_shared.active && !g_shared.in_key) {
    if (is_one_of(sig, kEndSignals, std::size(kEndSignals))) {
      raw_leave();
      _exit(128 + sig);
    }
    if (sig == SIGTSTP) {
      raw_leave();
      stop_self();
      raw_enter();
      errno = saved_errno;
      return;
    }
  }
  g_shared.pending[sig] = 1;
  const char byte = 0;
  if (g_shared.wake_write >= 0) {
    ssize_t ignored = ::write(g_shared.wake_write, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

bool take_pending(int sig) {
  if (!g_shared.pending[sig]) return false;
  g_shared.pending[sig] = 0;
  return true;
}

// Terminfo strings may carry padding ("$<5>"), which only tputs understands; the terminals
// that matter here need none.
void append_cap(const char* name, char* buf, std::size_t& len, std::size_t cap) {
  const char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end) {
        s = end;
        continue;
      }
    }
    if (len + 1 < cap) buf[len++] = *s;
  }
}

bool has_cap(const char* name) {
  const char* s = tigetstr(name);
  return s && s != reinterpret_cast<const char*>(-1) && *s;
}

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool ascii_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return !codeset || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
         std::strcmp(codeset, "ASCII") == 0 || std::strcmp(codeset, "US-ASCII") == 0;
}

// Whether the locale's character set has u as one printable single-width character.
bool locale_has(char32_t u) {
  if (ascii_locale()) return false;
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(u), &state);
  return n != static_cast<std::size_t>(-1) && n > 0 && wcwidth(static_cast<wchar_t>(u)) == 1;
}

// How one code page 437 byte is drawn: a wide character, or a curses character (ASCII or
// line drawing).
struct Glyph {
  bool wide = false;
  wchar_t wc = L' ';
  chtype ch = ' ';
};

Glyph glyph_for(unsigned char byte, bool utf8) {
  Glyph glyph;
  const char32_t u = cp437_to_unicode(byte);
  if (u >= 0x20 && u < 0x7F) {
    glyph.ch = static_cast<chtype>(u);
    return glyph;
  }
  if ((utf8 && wcwidth(static_cast<wchar_t>(u)) == 1) || (!utf8 && locale_has(u))) {
    glyph.wide = true;
    glyph.wc = static_cast<wchar_t>(u);
    return glyph;
  }
  const char line = cp437_line_drawing(byte);
  if (line && NCURSES_ACS(line)) {
    glyph.ch = NCURSES_ACS(line);
    return glyph;
  }
  glyph.ch = static_cast<chtype>(static_cast<unsigned char>(cp437_ascii(byte)));
  return glyph;
}

// How one attribute byte is drawn.
struct Style {
  attr_t attrs = A_NORMAL;
  short pair = 0;
};

enum class Colours { kNone, kEight, kSixteen };

// Curses colour numbers of the PC's colours 0 to 7 (the PC has blue at 1 and red at 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The curses key codes of the keys the PC keyboard has.
constexpr struct {
  int code;
  Named key;
  Modifier mod;
} kCursesKeys[] = {
    {KEY_HOME, Named::kHome, Modifier::kNone},
    {KEY_A1, Named::kHome, Modifier::kNone},
    {KEY_FIND, Named::kHome, Modifier::kNone},
    {KEY_UP, Named::kUp, Modifier::kNone},
    {KEY_PPAGE, Named::kPageUp, Modifier::kNone},
    {KEY_A3, Named::kPageUp, Modifier::kNone},
    {KEY_LEFT, Named::kLeft, Modifier::kNone},
    {KEY_B2, Named::kCentre, Modifier::kNone},
    {KEY_RIGHT, Named::kRight, Modifier::kNone},
    {KEY_END, Named::kEnd, Modifier::kNone},
    {KEY_C1, Named::kEnd, Modifier::kNone},
    {KEY_SELECT, Named::kEnd, Modifier::kNone},
    {KEY_DOWN, Named::kDown, Modifier::kNone},
    {KEY_NPAGE, Named::kPageDown, Modifier::kNone},
    {KEY_C3, Named::kPageDown, Modifier::kNone},
    {KEY_IC, Named::kInsert, Modifier::kNone},
    {KEY_DC, Named::kDelete, Modifier::kNone},
    {KEY_BTAB, Named::kBackTab, Modifier::kNone},
    {KEY_BACKSPACE, Named::kBackspace, Modifier::kNone},
    {KEY_ENTER, Named::kEnter, Modifier::kNone},
    {KEY_SHOME, Named::kHome, Modifier::kShift},
    {KEY_SR, Named::kUp, Modifier::kShift},
    {KEY_SPREVIOUS, Named::kPageUp, Modifier::kShift},
    {KEY_SLEFT, Named::kLeft, Modifier::kShift},
    {KEY_SRIGHT, Named::kRight, Modifier::kShift},
    {KEY_SEND, Named::kEnd, Modifier::kShift},
    {KEY_SF, Named::kDown, Modifier::kShift},
    {KEY_SNEXT, Named::kPageDown, Modifier::kShift},
    {KEY_SIC, Named::kInsert, Modifier::kShift},
    {KEY_SDC, Named::kDelete, Modifier::kShift},
};

// Input from curses, as units for the key translator.
class CursesKeys : public KeySource {
 public:
  RawKey next(int wait_ms) override {
    if (!back_.empty()) {
      RawKey r = back_.front();
      back_.pop_front();
      return r;
    }
    wtimeout(stdscr, wait_ms);
    wint_t wc = 0;
    const int rc = wget_wch(stdscr, &wc);
    if (rc == ERR) return {};
    if (rc == KEY_CODE_YES) return from_code(static_cast<int>(wc));
    return RawKey::character(static_cast<char32_t>(wc));
  }
  void unget(const RawKey& raw) override { back_.push_front(raw); }

 private:
  static RawKey from_code(int k) {
    if (k == KEY_MOUSE) {
      // curses matched the description's mouse prefix; its last byte tells the report's form.
      const char* prefix = tigetstr("kmous");
      const bool known = prefix && prefix != reinterpret_cast<char*>(-1) && *prefix;
      return RawKey::mouse(known ? static_cast<unsigned char>(prefix[std::strlen(prefix) - 1])
                                 : 'M');
    }
    if (k >= KEY_F(1) && k <= KEY_F(60)) {
      // F13 and up are F1 to F12 with Shift, Ctrl, Ctrl+Shift and Alt, twelve by twelve.
      const int n = k - KEY_F(1);
      constexpr Modifier kMods[] = {Modifier::kNone, Modifier::kShift, Modifier::kCtrl,
                                    Modifier::kCtrl, Modifier::kAlt};
      return RawKey::named(static_cast<Named>(n % 12), kMods[n / 12]);
    }
    for (const auto& [code, key, mod] : kCursesKeys)
      if (code == k) return RawKey::named(key, mod);
    return from_name(keyname(k));
  }

  // Keys with modifiers that the terminal description names itself, as "kUP5" (Ctrl+Up).
  static RawKey from_name(const char* name) {
    static constexpr std::pair<const char*, Named> kNames[] = {
        {"kUP", Named::kUp},        {"kDN", Named::kDown},    {"kLFT", Named::kLeft},
        {"kRIT", Named::kRight},    {"kHOM", Named::kHome},   {"kEND", Named::kEnd},
        {"kNXT", Named::kPageDown}, {"kPRV", Named::kPageUp}, {"kIC", Named::kInsert},
        {"kDC", Named::kDelete},
    };
    if (!name) return RawKey::other();
    for (const auto& [prefix, key] : kNames) {
      const std::size_t n = std::strlen(prefix);
      if (std::strncmp(name, prefix, n) != 0) continue;
      const char* rest = name + n;
      if (rest[0] >= '2' && rest[0] <= '8' && rest[1] == '\0') {
        const int bits = rest[0] - '1';
        const Modifier mod = (bits & 4)   ? Modifier::kCtrl
                             : (bits & 2) ? Modifier::kAlt
                                          : Modifier::kShift;
        return RawKey::named(key, mod);
      }
    }
    return RawKey::other();
  }

  std::deque<RawKey> back_;
};

void close_fds() {
  for (int* fd : {&g_shared.wake_read, &g_shared.wake_write, &g_shared.fd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

class TerminalConsole;
TerminalConsole* g_console = nullptr;

class TerminalConsole final : public Console {
 public:
  TerminalConsole(SCREEN* screen, FILE* out, FILE* in, bool hold)
      : screen_(screen), out_(out), in_(in), hold_(hold) {
    setup_colours();
    const bool utf8 = utf8_locale();
    for (int b = 0; b < 256; ++b) glyphs_[b] = glyph_for(static_cast<unsigned char>(b), utf8);
    escdelay_ = get_escdelay();
  }

  ~TerminalConsole() override {
    close_terminal();
    delscreen(screen_);
    uninstall_handlers();
    std::fclose(in_);
    std::fclose(out_);  // closes g_shared.fd
    g_shared.fd = -1;
    close_fds();
    g_console = nullptr;
    // A signal that came while the terminal was being given back still ends the program.
    for (int sig : kEndSignals)
      if (g_shared.pending[sig]) {
        std::fflush(stdout);
        _exit(128 + sig);
      }
  }

  int key() override {
    struct InKey {
      InKey() { g_shared.in_key = 1; }
      ~InKey() { g_shared.in_key = 0; }
    } in_key;
    for (;;) {
      if (!queue_.empty()) {
        const int code = queue_.front();
        queue_.pop_front();
        return code;
      }
      act_on_signals();
      if (translate_key(keys_, escdelay_, queue_)) {
        empty_reads_ = 0;
        continue;
      }
      show();
      wait_for_input();
    }
  }

  void diagnostic(std::string_view bytes) override {
    if (hold_)
      held_.append(bytes);
    else
      Console::diagnostic(bytes);
  }

  // Gives the terminal back and writes what was held for standard output. Harmless twice.
  void close_terminal() {
    leave_terminal();
    if (!held_.empty()) {
      std::fwrite(held_.data(), 1, held_.size(), stdout);
      held_.clear();
      std::fflush(stdout);
    }
  }

  static void install_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) {
      // A signal ignored by whoever started us (nohup, a shell without job control) stays
      // ignored.
      sigaction(sig, nullptr, &saved_actions()[sig]);
      if (saved_actions()[sig].sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
    }
    for (int sig : kControlSignals) {
      sigaction(sig, nullptr, &saved_actions()[sig]);
      if (sig != SIGTSTP || saved_actions()[sig].sa_handler != SIG_IGN)
        sigaction(sig, &sa, nullptr);
    }
    for (int sig : kCrashSignals) sigaction(sig, &sa, &saved_actions()[sig]);
  }

  static void uninstall_handlers() {
    for (int sig : kEndSignals) sigaction(sig, &saved_actions()[sig], nullptr);
    for (int sig : kControlSignals) sigaction(sig, &saved_actions()[sig], nullptr);
    for (int sig : kCrashSignals) sigaction(sig, &saved_actions()[sig], nullptr);
  }

 private:
  static std::array<struct sigaction, NSIG>& saved_actions() {
    static std::array<struct sigaction, NSIG> actions{};
    return actions;
  }

  void leave_terminal() {
    if (!g_shared.active) return;
    g_shared.active = 0;
    endwin();
    tcsetattr(g_shared.fd, TCSADRAIN, &g_shared.shell);
  }

  [[noreturn]] void finish(int status) {
    close_terminal();
    std::fflush(stdout);
    std::exit(status);
  }

  void act_on_signals() {
    for (int sig : kEndSignals)
      if (take_pending(sig)) finish(128 + sig);
    if (g_shared.repaint) {
      g_shared.repaint = 0;
      full_ = true;
      cursor_known_ = false;
    }
    if (take_pending(SIGTSTP)) suspend();
    if (take_pending(SIGCONT)) {
      // The shell may have set its own modes while the program was stopped.
      reset_prog_mode();
      full_ = true;
    }
    if (take_pending(SIGWINCH)) {
      winsize ws{};
      if (ioctl(g_shared.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
      full_ = true;
    }
  }

  // Ctrl-Z: the shell gets its terminal back until the program is continued.
  void suspend() {
    leave_terminal();
    stop_self();
    g_shared.pending[SIGCONT] = 0;
    g_shared.active = 1;
    reset_prog_mode();  // the next refresh enters the alternate screen again
    full_ = true;
  }

  void wait_for_input() {
    pollfd fds[2] = {{g_shared.fd, POLLIN, 0}, {g_shared.wake_read, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return;  // a signal: the loop looks at it
    if (fds[1].revents) {
      char buf[64];
      while (::read(g_shared.wake_read, buf, sizeof buf) > 0) {
      }
    }
    const short revents = fds[0].revents;
    if (!revents) return;
    if (translate_key(keys_, escdelay_, queue_)) {
      empty_reads_ = 0;
      return;
    }
    // Readable but nothing to read: end of file, a read error or a hang-up.
    int available = 0;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) ||
        ioctl(g_shared.fd, FIONREAD, &available) != 0 || (available == 0 && ++empty_reads_ >= 3))
      finish(kGoneStatus);
  }

  void setup_colours() {
    const char* no_color = std::getenv("NO_COLOR");
    if (!has_colors() || (no_color && *no_color) || start_color() == ERR) return;
    use_default_colors();
    colours_ = COLORS >= 16 ? Colours::kSixteen : Colours::kEight;
  }

  short pair_for(short fg, short bg) {
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      if (pairs_[i] == std::make_pair(fg, bg)) return static_cast<short>(i + 1);
    if (static_cast<int>(pairs_.size()) + 1 >= COLOR_PAIRS) return 0;
    const short n = static_cast<short>(pairs_.size() + 1);
    if (init_pair(n, fg, bg) == ERR) return 0;
    pairs_.emplace_back(fg, bg);
    return n;
  }

  const Style& style_for(unsigned char attr) {
    if (styled_[attr]) return styles_[attr];
    Style s;
    if (attr & 0x80) s.attrs |= A_BLINK;
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    // The default attribute is the terminal's own colours, not grey on black.
    if ((attr & 0x7F) != kDefaultAttribute) {
      if (colours_ == Colours::kNone) {
        if (bg != 0) s.attrs |= A_REVERSE;
        if (fg & 0x08) s.attrs |= A_BOLD;
      } else {
        short curses_fg = kCursesColour[fg & 0x07];
        if (fg & 0x08) {
          if (colours_ == Colours::kSixteen)
            curses_fg = static_cast<short>(curses_fg + 8);
          else
            s.attrs |= A_BOLD;
        }
        s.pair = pair_for(curses_fg, kCursesColour[bg]);
      }
    }
    styles_[attr] = s;
    styled_[attr] = true;
    return styles_[attr];
  }

  void draw_cell(int col, int row) {
    const Cell& cell = screen().at(col, row);
    const Glyph& gl = glyphs_[cell.ch];
    const Style& st = style_for(cell.attr);
    if (gl.wide) {
      const wchar_t text[2] = {gl.wc, L'\0'};
      cchar_t cc;
      setcchar(&cc, text, st.attrs, st.pair, nullptr);
      mvwadd_wch(stdscr, row - 1, col - 1, &cc);
    } else {
      mvwaddch(stdscr, row - 1, col - 1, gl.ch | st.attrs | COLOR_PAIR(st.pair));
    }
  }

  void set_cursor_visible(bool visible) {
    if (cursor_known_ && visible == cursor_visible_) return;
    // After the terminal was re-entered behind curses' back its idea of the cursor is stale.
    if (!cursor_known_) curs_set(visible ? 0 : 1);
    curs_set(visible ? 1 : 0);
    cursor_known_ = true;
    cursor_visible_ = visible;
  }

  // Shows the model: every changed cell, then the cursor.
  void show() {
    if (COLS < kMinColumns || LINES < kMinRows) {
      if (!small_) {
        werase(stdscr);
        small_ = true;
      }
      mvwaddnstr(stdscr, 0, 0, kTooSmall, COLS);
      set_cursor_visible(false);
      if (full_) clearok(curscr, TRUE);
      full_ = false;
      wrefresh(stdscr);
      return;
    }
    if (small_) {
      small_ = false;
      full_ = true;
    }
    const Screen& s = screen();
    const int rows = std::min(kRows, LINES);
    const int cols = std::min(kColumns, COLS);
    if (full_ || s.version() != shown_version_) {
      if (full_) werase(stdscr);
      for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= cols; ++col) draw_cell(col, row);
      shown_version_ = s.version();
    }
    const bool visible = s.col() >= 1 && s.col() <= cols && s.row() >= 1 && s.row() <= rows;
    if (visible) wmove(stdscr, s.row() - 1, s.col() - 1);
    set_cursor_visible(visible);
    if (full_) clearok(curscr, TRUE);
    full_ = false;
    wrefresh(stdscr);
  }

  SCREEN* screen_;
  FILE* out_;
  FILE* in_;
  bool hold_;
  std::string held_;
  CursesKeys keys_;
  std::deque<unsigned char> queue_;
  int escdelay_ = kEscDelayMs;
  int empty_reads_ = 0;
  Colours colours_ = Colours::kNone;
  std::vector<std::pair<short, short>> pairs_;
  std::array<Style, 256> styles_{};
  std::array<bool, 256> styled_{};
  std::array<Glyph, 256> glyphs_{};
  unsigned long shown_version_ = 0;
  bool full_ = true;
  bool small_ = false;
  bool cursor_known_ = false;
  bool cursor_visible_ = true;
};

void restore_at_exit() {
  if (g_console) g_console->close_terminal();
}

}  // namespace

std::unique_ptr<Console> open_terminal(std::string& why) {
  if (g_console) {
    why = "il terminale e' gia' in uso";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    why = "variabile TERM assente: serve un terminale a schermo intero";
    return nullptr;
  }
  if (std::strcmp(term, "dumb") == 0) {
    why = "il terminale 'dumb' non basta: serve un terminale a schermo intero";
    return nullptr;
  }
  // The screen goes to the controlling terminal even when standard output is redirected.
  g_shared.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_shared.fd < 0) {
    why = std::string("nessun terminale di controllo: /dev/tty: ") + std::strerror(errno);
    return nullptr;
  }
  int wake[2];
  if (tcgetattr(g_shared.fd, &g_shared.shell) != 0 || pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    why = std::string("/dev/tty: ") + std::strerror(errno);
    close_fds();
    return nullptr;
  }
  g_shared.wake_read = wake[0];
  g_shared.wake_write = wake[1];
  const int in_fd = ::fcntl(g_shared.fd, F_DUPFD_CLOEXEC, 0);
  FILE* out = in_fd >= 0 ? fdopen(g_shared.fd, "w") : nullptr;
  FILE* in = out ? fdopen(in_fd, "r") : nullptr;
  if (!in) {
    why = std::string("/dev/tty: ") + std::strerror(errno);
    if (out) {
      std::fclose(out);
      g_shared.fd = -1;
    }
    if (in_fd >= 0) ::close(in_fd);
    close_fds();
    return nullptr;
  }

  // The description is looked at on its own first: a failed newterm leaves memory behind, and
  // curses would start the screen before we could tell that the terminal cannot address it.
  int found = 0;
  const bool known = setupterm(term, g_shared.fd, &found) == OK;
  const bool addressable = known && has_cap("cup");
  if (known) del_curterm(cur_term);
  // Our handlers go in first, so that curses installs none of its own.
  if (addressable) TerminalConsole::install_handlers();
  SCREEN* screen = addressable ? newterm(term, out, in) : nullptr;
  if (!screen) {
    why = !known        ? std::string("terminale '") + term + "' sconosciuto"
          : addressable ? std::string("terminale '") + term + "': impossibile usarlo"
                        : std::string("il terminale '") + term + "' non sa posizionare il cursore";
    if (addressable) TerminalConsole::uninstall_handlers();
    std::fclose(in);
    std::fclose(out);
    g_shared.fd = -1;
    close_fds();
    return nullptr;
  }
  set_term(screen);
  g_shared.active = 1;
  // The window's own size wins over LINES and COLUMNS left in the environment.
  winsize ws{};
  if (ioctl(g_shared.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);

  cbreak();  // keys one by one; Ctrl-C, Ctrl-Z and Ctrl-\ stay signals
  noecho();  // the keys are not shown
  nonl();    // Enter gives CR, as on the PC
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // function and cursor keys as key codes
  if (!std::getenv("ESCDELAY")) set_escdelay(kEscDelayMs);
  tcgetattr(g_shared.fd, &g_shared.prog);
  g_shared.prog.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl-S and Ctrl-Q are keys too
  tcsetattr(g_shared.fd, TCSADRAIN, &g_shared.prog);
  def_prog_mode();  // curses keeps these modes from now on

  g_shared.leave_len = g_shared.enter_len = 0;
  append_cap("sgr0", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  append_cap("cnorm", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  append_cap("rmkx", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  if (has_cap("rmcup")) {
    append_cap("rmcup", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  } else if (g_shared.leave_len + 2 < sizeof g_shared.leave) {
    g_shared.leave[g_shared.leave_len++] = '\r';
    g_shared.leave[g_shared.leave_len++] = '\n';
  }
  append_cap("smcup", g_shared.enter, g_shared.enter_len, sizeof g_shared.enter);
  append_cap("smkx", g_shared.enter, g_shared.enter_len, sizeof g_shared.enter);

  // Diagnostics for standard output wait until the screen is gone when they would land on it,
  // that is when standard output is the controlling terminal ("/dev/tty" itself has a device
  // number of its own, so the session tells).
  const bool hold = tcgetsid(STDOUT_FILENO) == getsid(0);

  static bool hooked = false;
  if (!hooked) {
    std::atexit(restore_at_exit);
    hooked = true;
  }
  auto con = std::make_unique<TerminalConsole>(screen, out, in, hold);
  g_console = con.get();
  return con;
}

}  // namespace console
