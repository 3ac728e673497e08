// A read() for LD_PRELOAD that fails the reads of one file: the end-to-end tests check that a
// read error on a list ends the run on the error screen.
//
//   TAVO_GUASTO_FILE=NAME   the file (its last path component) whose reads are touched
//   TAVO_GUASTO_DOPO=N      after N bytes of it, over all its opens, reads fail with EIO;
//                           unset: they never fail
// Every read of the file is also interrupted once (EINTR) and then served short, which the
// program must not notice.

// It defines read() itself, which the fortified headers would define inline.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Read = ssize_t (*)(int, void*, size_t);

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

long long letti = 0;
bool interrotto = false;

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const Read vero = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const char* nome = std::getenv("TAVO_GUASTO_FILE");
  if (!nome || !e_il_file(fd, nome)) return vero(fd, buf, n);
  if (!interrotto) {
    interrotto = true;
    errno = EINTR;
    return -1;
  }
  interrotto = false;
  if (const char* dopo = std::getenv("TAVO_GUASTO_DOPO")) {
    if (letti >= std::atoll(dopo)) {
      errno = EIO;
      return -1;
    }
  }
  const ssize_t r = vero(fd, buf, n > 7 ? n / 3 : n);
  if (r > 0) letti += r;
  return r;
}
