#include "console/guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <ctime>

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

// A second descriptor of the file behind fd, opened through /proc where the system has it, or
// -1; async-signal-safe.
int reopen(int fd) {
  char path[32] = "/proc/self/fd/";
  char digits[12];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(fd); n == 0 || v > 0; v /= 10)
    digits[n++] = static_cast<char>('0' + v % 10);
  std::size_t at = 14;
  while (n > 0) path[at++] = digits[--n];
  path[at] = '\0';
  // Not blocked by a FIFO whose reader went away.
  return open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
}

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
  // Another thread may be writing to a file meanwhile (the log is written by one of its own):
  // its descriptor is first pointed at /dev/null, so that no write that starts from now on
  // reaches the file, which is emptied through a second descriptor; once more a moment later,
  // after a write that was already under way. Where no second descriptor can be had, the file
  // is emptied through its own.
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int same[kPlaces];
  bool any = false;
  for (int k = 0; k < kPlaces; ++k) {
    const int fd = g_guarded[k];
    same[k] = -1;
    if (fd < 0) continue;
    any = true;
    same[k] = nowhere >= 0 ? reopen(fd) : -1;
    if (same[k] >= 0)
      dup2(nowhere, fd);
    else
      same[k] = fd;
    (void)!ftruncate(same[k], 0);
  }
  if (nowhere >= 0) close(nowhere);
  if (!any) return;
  const timespec moment{0, 20 * 1000 * 1000};
  nanosleep(&moment, nullptr);
  for (int k = 0; k < kPlaces; ++k)
    if (same[k] >= 0) (void)!ftruncate(same[k], 0);
}

void install_guard_handlers() {
  for (int sig : kEndingSignals) install(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) install(sig);
#endif
  for (int sig : kFaultSignals) install(sig);
}

}  // namespace console
