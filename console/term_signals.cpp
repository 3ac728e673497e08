#include "console/term_signals.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "console/guard.h"
#include "console/io.h"

namespace console::term {

Shared g_shared;
UndoStack g_undo;

namespace {

enum Kind : unsigned char {
  kUntouched,
  kEnds,     // ends the program at once, or when the key loop looks
  kCrash,    // a fault: the terminal is given back, then the process dies of it as by default
  kControl,  // resize, Ctrl-Z, continue: recorded for the console
};

// Filled before any handler is installed.
std::array<Kind, NSIG> g_kind{};
std::array<struct sigaction, NSIG> g_saved{};

constexpr int kControlSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

extern "C" void on_signal(int sig) {
  const int saved_errno = errno;
  if (g_kind[sig] == kCrash) {
    empty_guarded_files();
    g_undo.unwind_in_signal();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered once the handler returns
    errno = saved_errno;
    return;
  }
  // While the console waits for a key (or the terminal is not in its modes) the signal is only
  // recorded. Otherwise the tool may be busy for long: the signal must act at once.
  if (g_shared.active && !g_shared.in_key) {
    if (g_kind[sig] == kEnds) {
      empty_guarded_files();
      g_undo.unwind_in_signal();
      _exit(128 + sig);
    }
    if (sig == SIGTSTP) {
      leave_raw();
      stop_self();
      enter_raw();
      errno = saved_errno;
      return;
    }
  }
  g_shared.pending[sig] = 1;
  const char byte = 0;
  if (g_shared.wake_write >= 0) write_all(g_shared.wake_write, &byte, 1);
  errno = saved_errno;
}

void set_kinds() {
  for (int sig : kEndingSignals) g_kind[sig] = kEnds;
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) g_kind[sig] = kEnds;
#endif
  for (int sig : kFaultSignals) g_kind[sig] = kCrash;
  for (int sig : kControlSignals) g_kind[sig] = kControl;
}

void uninstall(void*) {
  for (int sig = 1; sig < NSIG; ++sig)
    if (g_kind[sig] != kUntouched) sigaction(sig, &g_saved[sig], nullptr);
}

}  // namespace

void install_handlers() {
  set_kinds();
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_kind[sig] == kUntouched) continue;
    if (sigaction(sig, nullptr, &g_saved[sig]) != 0) {
      g_kind[sig] = kUntouched;
      continue;
    }
    // Resizes and continues are harmless to catch even when ignored.
    const bool keep_ignored =
        g_saved[sig].sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGCONT;
    if (keep_ignored || sigaction(sig, &sa, nullptr) != 0) g_kind[sig] = kUntouched;
  }
  g_undo.push(uninstall, nullptr);
}

void leave_raw() {
  if (!g_shared.active) return;
  g_shared.active = 0;
  write_all(g_shared.fd, g_shared.leave, g_shared.leave_len);
  write_all(g_shared.fd, g_shared.whole, g_shared.whole_len);
  tcflush(g_shared.fd, TCIFLUSH);  // nothing typed at tavo runs in the shell
  tcsetattr(g_shared.fd, TCSANOW, &g_shared.shell);
}

void enter_raw() {
  tcsetattr(g_shared.fd, TCSANOW, &g_shared.prog);
  write_all(g_shared.fd, g_shared.enter, g_shared.enter_len);
  g_shared.active = 1;
  g_shared.repaint = 1;
}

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

bool take_pending(int sig) {
  if (!g_shared.pending[sig]) return false;
  g_shared.pending[sig] = 0;
  return true;
}

int pending_end() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (g_kind[sig] == kEnds && g_shared.pending[sig]) return sig;
  return 0;
}

}  // namespace console::term
