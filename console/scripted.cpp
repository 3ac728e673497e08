#include "console/scripted.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace console {

ScriptedConsole::ScriptedConsole(int fd) : fd_(fd) {}

int ScriptedConsole::key() {
  if (pos_ == len_ && !exhausted_) {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        exhausted_ = true;
        break;
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      break;
    }
  }
  if (pos_ == len_) return kEscape;
  return buffer_[pos_++];
}

void ScriptedConsole::report(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace console
