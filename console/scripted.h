// The console of scripts and cron: keys from a file descriptor, nothing drawn.
#pragma once

#include <cstddef>

#include "console/console.h"

namespace console {

// Every byte read from fd is one key code, in order, waiting for it when fd is non-blocking;
// once fd is exhausted (or fails) every further key is ESC. Error screens also write their
// message to standard error, as error_line() does, and so do an input with no key at all and
// one that cannot be read.
class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(int fd);
  int key() override;
  void report(std::string_view message) override;

 private:
  int fd_;
  bool exhausted_ = false;
  bool any_key_ = false;  // some byte has been read
  unsigned char buffer_[512];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

}  // namespace console
