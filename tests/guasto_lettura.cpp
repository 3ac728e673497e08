// A read() and a pread() for LD_PRELOAD that fail the reads of one file: the end-to-end tests
// check that a read error on a list ends the run on the error screen. And a close() that fails
// once, as a network file system reports a write that it failed late.
//
//   TAVO_GUASTO_FILE=NAME   the file (its last path component) whose reads are touched
//   TAVO_GUASTO_DOPO=N      after N bytes of it, over all its opens, reads fail with EIO;
//                           unset: they never fail
//   TAVO_GUASTO_CHIUSURA=NAME  the first close of this file closes it and fails with EIO
// Every read of the file is also interrupted once (EINTR) and then served short, which the
// program must not notice.

// It defines read() and pread() itself, which the fortified headers would define inline.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Read = ssize_t (*)(int, void*, size_t);
using Close = int (*)(int);
using Pread = ssize_t (*)(int, void*, size_t, off_t);

// True when fd is open on a file whose last path component is nome.
bool e_il_file(int fd, const char* nome) {
  char via[64];
  std::snprintf(via, sizeof via, "/proc/self/fd/%d", fd);
  char percorso[4096];
  const ssize_t n = readlink(via, percorso, sizeof percorso - 1);
  if (n <= 0) return false;
  percorso[n] = '\0';
  const char* base = std::strrchr(percorso, '/');
  return std::strcmp(base ? base + 1 : percorso, nome) == 0;
}

// Bytes of the file read so far, and whether the next read is interrupted; pieces of a file
// may be read on several threads at once.
std::atomic<long long> letti{0};
thread_local bool interrotto = false;

// Whether this read of fd is left alone; else false with r set: interrupted, failed, or to be
// served short by leggi.
bool lascia(int fd, ssize_t& r) {
  const char* nome = std::getenv("TAVO_GUASTO_FILE");
  if (!nome || !e_il_file(fd, nome)) return true;
  r = 0;
  if (!interrotto) {
    interrotto = true;
    errno = EINTR;
    r = -1;
    return false;
  }
  interrotto = false;
  if (const char* dopo = std::getenv("TAVO_GUASTO_DOPO")) {
    if (letti >= std::atoll(dopo)) {
      errno = EIO;
      r = -1;
    }
  }
  return false;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const Read vero = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  ssize_t r;
  if (lascia(fd, r)) return vero(fd, buf, n);
  if (r < 0) return r;
  r = vero(fd, buf, n > 7 ? n / 3 : n);
  if (r > 0) letti += r;
  return r;
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static const Pread vero = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  ssize_t r;
  if (lascia(fd, r)) return vero(fd, buf, n, at);
  if (r < 0) return r;
  r = vero(fd, buf, n > 7 ? n / 3 : n, at);
  if (r > 0) letti += r;
  return r;
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t at) { return pread(fd, buf, n, at); }

extern "C" int close(int fd) {
  static const Close vero = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  static std::atomic<bool> fallita{false};
  const char* nome = std::getenv("TAVO_GUASTO_CHIUSURA");
  const bool questa = nome && !fallita && e_il_file(fd, nome) && !fallita.exchange(true);
  const int r = vero(fd);
  if (!questa || r != 0) return r;
  errno = EIO;
  return -1;
}
