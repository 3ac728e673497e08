// Reading keys from the terminal through curses, as the PC keyboard's codes.
#pragma once

#include <deque>
#include <memory>

#include "console/keys.h"

namespace console::term {

class KeyReader {
 public:
  KeyReader();
  ~KeyReader();

  // A code decoded already, if there is one.
  bool pop(int& code);
  // Decodes what the terminal holds now, without waiting for more; false when it held nothing.
  bool decode();
  // Waits until the terminal has input or wake_fd is written to, then decodes what came. False
  // when the terminal is gone (end of file, an error or a hang-up).
  bool wait(int tty_fd, int wake_fd);
  // Reads and drops every key that the terminal holds now and every code decoded already. Read
  // rather than flushed, so that the end mark of a paste under way is still seen.
  void discard();
  // Forgets a sequence or paste under way: the terminal's input was flushed behind its back.
  void reset();

 private:
  std::unique_ptr<KeySource> source_;
  std::deque<unsigned char> queue_;
  KeyState state_;
  int escdelay_;
  int empty_reads_ = 0;
};

}  // namespace console::term
