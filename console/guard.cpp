#include "console/guard.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace console {

namespace {

constexpr int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kFault[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The guarded descriptors, -1 for a free place: "dir3.txt" and "tavo.log".
constexpr int kPlaces = 4;
volatile sig_atomic_t g_guarded[kPlaces] = {-1, -1, -1, -1};

extern "C" void on_ending_signal(int sig) {
  const int saved_errno = errno;
  empty_guarded_files();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns
  errno = saved_errno;
}

void install(int sig) {
  struct sigaction old = {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa = {};
  sa.sa_handler = on_ending_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

const std::span<const int> kEndingSignals(kEnding);
const std::span<const int> kFaultSignals(kFault);

void guard_file(int fd) {
  for (volatile sig_atomic_t& place : g_guarded) {
    if (place < 0) {
      place = fd;
      return;
    }
  }
  assert(false && "too many guarded files");
}

void unguard_file(int fd) {
  for (volatile sig_atomic_t& place : g_guarded)
    if (place == fd) place = -1;
}

void empty_guarded_files() {
  for (const volatile sig_atomic_t& place : g_guarded)
    if (place >= 0) (void)!ftruncate(place, 0);
}

void install_guard_handlers() {
  for (int sig : kEndingSignals) install(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) install(sig);
#endif
  for (int sig : kFaultSignals) install(sig);
}

}  // namespace console
