#include "console/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/guard.h"
#include "console/held.h"
#include "console/io.h"
#include "console/term_draw.h"
#include "console/term_keys.h"
#include "console/term_signals.h"

namespace console {

namespace {

using term::g_shared;
using term::g_undo;

// ESC alone is reported after this long; the ESCDELAY environment variable overrides it.
constexpr int kEscDelayMs = 50;

// Status when the terminal goes away: as for a hang-up signal.
constexpr int kGoneStatus = 128 + SIGHUP;

// The largest side curses is told of: it keeps several copies of the whole window, and the
// tool draws 80x25 at the top left whatever the size.
constexpr int kMaxSide = 500;

// What the set-up took that is not in g_shared.
FILE* g_out = nullptr;
FILE* g_in = nullptr;
SCREEN* g_screen = nullptr;
// What turns the terminal's marking of pastes on and off; empty where it has none.
std::string g_paste_on;
std::string g_paste_off;
// The string that clears the screen at the end, for a terminal without an alternate screen
// (the menu would stay behind in the shell's screen); empty when it has one.
std::string g_clear_at_end;

// Terminfo strings may carry padding ("$<5>"), which only tputs understands; the terminals
// that matter here need none.
void append_string(const char* s, char* buf, std::size_t& len, std::size_t cap) {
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

void append_cap(const char* name, char* buf, std::size_t& len, std::size_t cap) {
  append_string(tigetstr(name), buf, len, cap);
}

bool has_cap(const char* name) {
  const char* s = tigetstr(name);
  return s && s != reinterpret_cast<const char*>(-1) && *s;
}

// A positive number from the environment, or 0.
int env_size(const char* name) {
  const char* s = std::getenv(name);
  if (!s || !*s) return 0;
  char* end = nullptr;
  const long n = std::strtol(s, &end, 10);
  return *end == '\0' && n > 0 ? static_cast<int>(std::min<long>(n, kMaxSide)) : 0;
}

// The window's size as the terminal reports it, else as LINES and COLUMNS say (at most
// kMaxSide a side). False when neither tells.
bool real_size(int& rows, int& cols) {
  winsize ws{};
  if (ioctl(g_shared.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = env_size("LINES");
    cols = env_size("COLUMNS");
  }
  return rows > 0 && cols > 0;
}

// The size curses works at: the window's, at most kMaxSide a side.
bool window_size(int& rows, int& cols) {
  if (!real_size(rows, cols)) return false;
  rows = std::min(rows, kMaxSide);
  cols = std::min(cols, kMaxSide);
  return true;
}

// The string that makes the whole window scroll again, for every way out: curses sets a
// region at its start and, when the window is larger than it is told, that region is not the
// window's. The cursor stays where it was (the region's change moves it home).
void note_whole_region() {
  int rows = 0;
  int cols = 0;
  const char* csr = tigetstr("csr");
  char buf[sizeof g_shared.whole] = {};
  std::size_t len = 0;
  if (csr && csr != reinterpret_cast<const char*>(-1) && real_size(rows, cols)) {
    const bool keeps_cursor = has_cap("sc") && has_cap("rc");
    if (keeps_cursor) append_cap("sc", buf, len, sizeof buf);
    append_string(tiparm(csr, 0, rows - 1), buf, len, sizeof buf);
    if (keeps_cursor)
      append_cap("rc", buf, len, sizeof buf);
    else if (has_cap("cup"))
      append_string(tiparm(tigetstr("cup"), rows - 1, 0), buf, len, sizeof buf);
  }
  // A handler may write it out at any time: it changes with the signals held off.
  sigset_t all;
  sigset_t prev;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &prev);
  std::memcpy(g_shared.whole, buf, len);
  g_shared.whole_len = len;
  sigprocmask(SIG_SETMASK, &prev, nullptr);
}

void fit_to_window() {
  int rows = 0;
  int cols = 0;
  if (window_size(rows, cols) && (rows != LINES || cols != COLS)) resizeterm(rows, cols);
  note_whole_region();
}

// curses takes its first size from LINES and COLUMNS when they are set: for the start they
// say the window's size, bounded, and are put back as they were after it.
class SizeForCurses {
 public:
  SizeForCurses() : lines_(saved("LINES")), columns_(saved("COLUMNS")) {
    int rows = 0;
    int cols = 0;
    if (!window_size(rows, cols)) return;
    setenv("LINES", std::to_string(rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(cols).c_str(), 1);
  }
  ~SizeForCurses() {
    restore("LINES", lines_);
    restore("COLUMNS", columns_);
  }
  SizeForCurses(const SizeForCurses&) = delete;
  SizeForCurses& operator=(const SizeForCurses&) = delete;

 private:
  struct Saved {
    bool set;
    std::string value;
  };
  static Saved saved(const char* name) {
    const char* v = std::getenv(name);
    return {v != nullptr, v ? v : ""};
  }
  static void restore(const char* name, const Saved& s) {
    if (s.set)
      setenv(name, s.value.c_str(), 1);
    else
      unsetenv(name);
  }
  Saved lines_;
  Saved columns_;
};

// The undo steps of the set-up.
void close_fd(void* fd) {
  int& n = *static_cast<int*>(fd);
  if (n >= 0) ::close(n);
  n = -1;
}

void close_file(void* file) {
  FILE*& f = *static_cast<FILE**>(file);
  if (f) std::fclose(f);
  f = nullptr;
}

void delete_screen(void*) {
  delscreen(g_screen);
  g_screen = nullptr;
}

// Gives the shell its modes and screen back; the console may enter them again later. Keys
// typed and not read are dropped: nothing typed at tavo runs in the shell.
void leave_modes(void* = nullptr) {
  if (!g_shared.active) return;
  write_all(g_shared.fd, g_paste_off.data(), g_paste_off.size());
  endwin();
  write_all(g_shared.fd, g_clear_at_end.data(), g_clear_at_end.size());
  write_all(g_shared.fd, g_shared.whole, g_shared.whole_len);
  tcsetattr(g_shared.fd, TCSAFLUSH, &g_shared.shell);
  g_shared.active = 0;
}

// Turns the marking of pastes on: the terminal is in the console's modes again.
void enter_paste() { write_all(g_shared.fd, g_paste_on.data(), g_paste_on.size()); }

void leave_in_signal(void*) { term::leave_raw(); }

// Opens one end of the terminal as a stream of its own, undone with the set-up.
bool open_stream(FILE*& file, const char* mode) {
  const int fd = ::fcntl(g_shared.fd, F_DUPFD_CLOEXEC, 0);
  file = fd >= 0 ? fdopen(fd, mode) : nullptr;
  if (!file) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  g_undo.push(close_file, nullptr, &file);
  return true;
}

// A capability's string without padding, or "".
std::string cap_string(const char* name) {
  char buf[128];
  std::size_t len = 0;
  append_cap(name, buf, len, sizeof buf);
  return std::string(buf, len);
}

// The strings of pastes and of the end, and those that leave and enter the console's screen
// for the handlers. Pastes are marked where the description says how (BE, BD) or the terminal
// is an xterm, whose descriptions often predate the capability.
void note_leave_and_enter(const char* term) {
  g_paste_on = cap_string("BE");
  g_paste_off = cap_string("BD");
  if ((g_paste_on.empty() || g_paste_off.empty()) && std::strncmp(term, "xterm", 5) == 0) {
    g_paste_on = "\x1b[?2004h";
    g_paste_off = "\x1b[?2004l";
  } else if (g_paste_on.empty() || g_paste_off.empty()) {
    g_paste_on.clear();
    g_paste_off.clear();
  }
  g_clear_at_end = has_cap("rmcup") ? "" : cap_string("clear");
  g_shared.leave_len = g_shared.enter_len = 0;
  append_string(g_paste_off.c_str(), g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  append_cap("sgr0", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  append_cap("cnorm", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  append_cap("rmkx", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  if (has_cap("rmcup")) {
    append_cap("rmcup", g_shared.leave, g_shared.leave_len, sizeof g_shared.leave);
  } else if (!g_clear_at_end.empty()) {
    append_string(g_clear_at_end.c_str(), g_shared.leave, g_shared.leave_len,
                  sizeof g_shared.leave);
  } else if (g_shared.leave_len + 2 < sizeof g_shared.leave) {
    g_shared.leave[g_shared.leave_len++] = '\r';
    g_shared.leave[g_shared.leave_len++] = '\n';
  }
  append_cap("smcup", g_shared.enter, g_shared.enter_len, sizeof g_shared.enter);
  append_cap("smkx", g_shared.enter, g_shared.enter_len, sizeof g_shared.enter);
  append_string(g_paste_on.c_str(), g_shared.enter, g_shared.enter_len, sizeof g_shared.enter);
}

// The console's modes, kept by curses from now on.
void set_modes() {
  fit_to_window();
  cbreak();  // keys one by one; Ctrl-C, Ctrl-Z and Ctrl-\ stay signals
  noecho();  // the keys are not shown
  nonl();    // Enter gives CR, as on the PC
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // function and cursor keys as key codes
  if (!std::getenv("ESCDELAY")) set_escdelay(kEscDelayMs);
  tcgetattr(g_shared.fd, &g_shared.prog);
  g_shared.prog.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl-S and Ctrl-Q are keys too
  tcsetattr(g_shared.fd, TCSADRAIN, &g_shared.prog);
  def_prog_mode();
}

// Why a call on what failed, errno telling; running out of descriptors is said as such, for
// then nothing else can be known.
std::string failure(const std::string& what) {
  if (errno == EMFILE || errno == ENFILE) return "troppi file aperti (" + what + ")";
  return what + ": " + std::strerror(errno);
}

// Whether no descriptor can be opened now, as when a call failed for want of one.
bool out_of_descriptors() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

// Why the terminal cannot be used, or "" when curses runs on it: the controlling terminal
// opened, the handlers in, the screen started and in the console's modes.
std::string take_terminal(const char* term) {
  // The screen goes to the controlling terminal even when standard output is redirected.
  g_shared.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_shared.fd < 0) {
    if (errno == EMFILE || errno == ENFILE) return failure("/dev/tty");
    return std::string("nessun terminale di controllo: /dev/tty: ") + std::strerror(errno);
  }
  g_undo.push(close_fd, nullptr, &g_shared.fd);
  // Waits for keys block in poll, whatever a parent left on the terminal.
  const int flags = ::fcntl(g_shared.fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(g_shared.fd, F_SETFL, flags & ~O_NONBLOCK);
  int wake[2];
  if (tcgetattr(g_shared.fd, &g_shared.shell) != 0) return failure("/dev/tty");
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return failure("pipe dei segnali");
  g_shared.wake_read = wake[0];
  g_shared.wake_write = wake[1];
  g_undo.push(close_fd, nullptr, &g_shared.wake_read);
  g_undo.push(close_fd, nullptr, &g_shared.wake_write);
  if (!open_stream(g_out, "w") || !open_stream(g_in, "r")) return failure("/dev/tty");

  const SizeForCurses size;
  // The description is looked at on its own first: a failed newterm leaves memory behind, and
  // curses would start the screen before we could tell that the terminal cannot address it.
  int found = 0;
  const bool known = setupterm(term, g_shared.fd, &found) == OK;
  const bool addressable = known && has_cap("cup");
  if (known) del_curterm(cur_term);
  if (!known && out_of_descriptors())
    return failure(std::string("descrizione del terminale '") + term + "'");
  if (!known) return std::string("terminale '") + term + "' sconosciuto";
  if (!addressable) return std::string("il terminale '") + term + "' non sa posizionare il cursore";
  // Our handlers go in first, so that curses installs none of its own.
  term::install_handlers();
  g_screen = newterm(term, g_out, g_in);
  if (!g_screen && out_of_descriptors()) return failure(std::string("terminale '") + term + "'");
  if (!g_screen) return std::string("terminale '") + term + "': impossibile usarlo";
  g_undo.push(delete_screen, nullptr);
  set_term(g_screen);
  note_leave_and_enter(term);
  set_modes();
  // From here a handler gives the modes back, with what it needs made already.
  g_undo.push(leave_modes, leave_in_signal);
  g_shared.active = 1;
  enter_paste();
  return "";
}

class TerminalConsole;
TerminalConsole* g_console = nullptr;

void unregister(void*) { g_console = nullptr; }

class TerminalConsole final : public Console {
 public:
  explicit TerminalConsole(bool hold) : hold_(hold) {}

  ~TerminalConsole() override {
    close_terminal();
    // A signal that came while the terminal was being given back still ends the program.
    if (const int sig = term::pending_end()) {
      empty_guarded_files();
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
      int code = 0;
      if (keys_.pop(code)) return code;
      act_on_signals();
      if (keys_.decode()) continue;
      show();
      if (!keys_.wait(g_shared.fd, g_shared.wake_read)) finish(kGoneStatus);
    }
  }

  void show() override {
    if (g_console != this) return;  // the terminal is given back already
    act_on_signals();
    if (g_shared.active) painter_.show(screen());
  }

  void discard_typed_ahead() override {
    show();
    if (g_console == this && g_shared.active) keys_.discard();
  }

  void set_status_row(int row) override { painter_.set_status_row(row); }

  // Written on standard error once the terminal is given back, where the shell keeps it.
  void report(std::string_view message) override { reported_ = message; }

  void diagnostic(std::string_view bytes) override {
    if (hold_)
      held_.append(bytes);
    else
      Console::diagnostic(bytes);
  }

  // A diagnostic that could not be held is lost as surely as one that could not be written.
  bool flush_diagnostics() override { return Console::flush_diagnostics() && held_.ok(); }

  // Gives the terminal back and writes what was held for standard output (a failed write
  // shows on the stream). Harmless twice.
  void close_terminal() {
    g_undo.unwind();
    if (!held_.empty()) {
      std::fflush(stdout);
      held_.write_out(stdout);
    }
    if (!reported_.empty()) {
      error_line(reported_);
      reported_.clear();
    }
  }

 private:
  [[noreturn]] void finish(int status) {
    close_terminal();
    std::fflush(stdout);
    std::exit(status);
  }

  void act_on_signals() {
    if (const int sig = term::pending_end()) {
      empty_guarded_files();
      finish(128 + sig);
    }
    if (g_shared.repaint) {
      // A handler left and entered the terminal, flushing its input on the way.
      g_shared.repaint = 0;
      painter_.invalidate();
      keys_.reset();
    }
    if (term::take_pending(SIGTSTP)) suspend();
    if (term::take_pending(SIGCONT)) {
      // The shell may have set its own modes while the program was stopped.
      reset_prog_mode();
      painter_.invalidate();
    }
    if (term::take_pending(SIGWINCH)) {
      fit_to_window();
      painter_.invalidate();
    }
  }

  // Ctrl-Z: the shell gets its terminal back until the program is continued.
  void suspend() {
    leave_modes();
    term::stop_self();
    g_shared.pending[SIGCONT] = 0;
    g_shared.active = 1;
    reset_prog_mode();  // the next refresh enters the alternate screen again
    enter_paste();
    fit_to_window();  // the window may have changed meanwhile
    painter_.invalidate();
    keys_.reset();  // the input was flushed when the shell got the terminal
  }

  bool hold_;
  std::string reported_;  // the message of the error screen shown, if any
  Held held_;
  term::Painter painter_;
  term::KeyReader keys_;
};

void restore_at_exit() {
  if (g_console) g_console->close_terminal();
}

}  // namespace

std::unique_ptr<Console> open_terminal(std::string& why) {
  if (g_console || !g_undo.empty()) {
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
  why = take_terminal(term);
  if (!why.empty()) {
    g_undo.unwind();
    return nullptr;
  }

  // Diagnostics for standard output wait until the screen is gone when they would land on it,
  // that is when standard output is the controlling terminal ("/dev/tty" itself has a device
  // number of its own, so the session tells).
  const bool hold = tcgetsid(STDOUT_FILENO) == getsid(0);

  static bool hooked = false;
  if (!hooked) {
    std::atexit(restore_at_exit);
    hooked = true;
  }
  auto con = std::make_unique<TerminalConsole>(hold);
  g_console = con.get();
  g_undo.push(unregister, nullptr);
  return con;
}

}  // namespace console
