/*
 * Turns the soft limits into what is left under them: each public function reads its limit afresh,
 * then takes off what a helper measures as in use. Nothing is cached, so a result holds only until
 * the next mapping or open.
 */
#include "console/limits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace console {

namespace {

// What the process maps now, in bytes; 0 when the system does not say.
std::size_t mapped() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  // The first field of statm counts pages, touched or not, hence the product with the page size.
  return read && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
}

// The open descriptors below limit: from /proc/self/fd, else asked one by one.
int open_below(rlim_t limit) {
  int open = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      // "." and ".." have no digits and drop out; own is the listing's descriptor, freed by
      // closedir. Under a limit of 64, descriptor 200 is not counted.
      if (end != e->d_name && *end == '\0' && fd != own && static_cast<rlim_t>(fd) < limit) ++open;
    }
    closedir(d);
    return open;
  }
  for (rlim_t fd = 0; fd < limit && fd < (rlim_t{1} << 16); ++fd)
    if (fcntl(static_cast<int>(fd), F_GETFD) >= 0) ++open;
  return open;
}

}  // namespace

std::size_t address_space_left() {
  rlimit l;
  if (getrlimit(RLIMIT_AS, &l) != 0 || l.rlim_cur == RLIM_INFINITY ||
      l.rlim_cur >= static_cast<rlim_t>(SIZE_MAX))
    return SIZE_MAX;
  const auto limit = static_cast<std::size_t>(l.rlim_cur);
  const std::size_t now = mapped();
  // The limit may be lower than what is already mapped, and the unsigned difference would wrap.
  return limit > now ? limit - now : 0;
}

int descriptors_left() {
  rlimit l;
  // A failed query counts as no limit; the last test keeps the int casts below in range.
  if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY ||
      l.rlim_cur >= static_cast<rlim_t>(INT_MAX))
    return INT_MAX;
  const int open = open_below(l.rlim_cur);
  return static_cast<int>(l.rlim_cur) > open ? static_cast<int>(l.rlim_cur) - open : 0;
}

}  // namespace console
