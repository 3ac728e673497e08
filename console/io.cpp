#include "console/io.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace console {

bool write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::string temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

int unnamed_file(const std::string& folder) {
#ifdef O_TMPFILE
  // O_EXCL: the file can never be given a name later either.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
    // File systems without O_TMPFILE refuse it; a missing or closed folder fails below too.
#endif
  std::string name = folder + "/tavo-XXXXXX";
  const int made = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (made >= 0) ::unlink(name.c_str());
  return made;
}

namespace {

// Whether the character set is one of names; a locale that names none counts as ASCII.
bool codeset_is(std::initializer_list<const char*> names) {
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset) codeset = "ANSI_X3.4-1968";
  for (const char* name : names)
    if (std::strcmp(codeset, name) == 0) return true;
  return false;
}

}  // namespace

bool utf8_locale() { return codeset_is({"UTF-8", "utf8"}); }

bool ascii_locale() { return codeset_is({"ANSI_X3.4-1968", "ASCII", "US-ASCII"}); }

}  // namespace console
