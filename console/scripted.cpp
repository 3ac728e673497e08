#include "console/scripted.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace console {

namespace {

// A descriptor left non-blocking by whoever started us has no key yet, which is no end of
// input: waits until it has one (or its end). False when it cannot be waited on.
bool wait_readable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, -1);
    if (rc > 0) return (p.revents & POLLNVAL) == 0;
    if (rc < 0 && errno != EINTR) return false;
  }
}

}  // namespace

ScriptedConsole::ScriptedConsole(int fd) : fd_(fd) {}

int ScriptedConsole::key() {
  if (pos_ == len_ && !exhausted_) {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_readable(fd_)) continue;
      if (n <= 0) {
        exhausted_ = true;
        // Said once, so that a cron line without its keys does not end with nothing said.
        if (n < 0)
          error_line(std::string("impossibile leggere i tasti dallo standard input (") +
                     std::strerror(errno) + "): fine come con ESC");
        else if (!any_key_)
          error_line("nessun tasto sullo standard input: fine come con ESC");
        break;
      }
      any_key_ = true;
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      break;
    }
  }
  if (pos_ == len_) return kEscape;
  return buffer_[pos_++];
}

void ScriptedConsole::report(std::string_view message) { error_line(message); }

}  // namespace console
