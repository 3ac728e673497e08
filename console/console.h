// The console the tool runs on: the screen model, the keyboard, the error and diagnostic outlets.
#pragma once

#include <string_view>

#include "console/screen.h"

namespace console {

inline constexpr int kEscape = 0x1B;

class Console {
 public:
  virtual ~Console() = default;

  Screen& screen() { return screen_; }

  // Shows the screen and blocks until a key is pressed; gives one 8-bit code per call. An
  // extended key arrives as two codes on two calls: 0, then its PC scan code.
  virtual int key() = 0;

  // Presents the screen now, without waiting for a key (a progress line during a long pass).
  virtual void show() {}

  // Shows the screen and drops the keys typed before now, so that the next key() answers only
  // a key pressed while this screen is up (a paste under way is still dropped whole). Keys
  // that come from a script are kept: they are the script.
  virtual void discard_typed_ahead() {}

  // Row `row` of the screen holds a status line (the progress of a long pass): a window too
  // short for that row shows it, while it is not blank, on its last row instead.
  virtual void set_status_row(int row) { (void)row; }

  // An error screen is up with this message; a console that shows nothing reports it elsewhere.
  virtual void report(std::string_view message) { (void)message; }

  // Bytes for standard output (the overflow diagnostics), kept in order.
  virtual void diagnostic(std::string_view bytes);
  // Writes out the diagnostics that are due now (not those held back until the screen is
  // gone); false when some diagnostic could not be written.
  virtual bool flush_diagnostics();

 protected:
  explicit Console(unsigned char attribute = kDefaultAttribute) : screen_(attribute) {}

 private:
  Screen screen_;
};

// Writes "tavo: " and message as one line to standard error, after what standard output holds;
// the message's code page 437 bytes become UTF-8 under a UTF-8 locale.
void error_line(std::string_view message);

// The degree sign of the diagnostics in the locale's character set: UTF-8 or code page 437.
std::string_view degree_sign();

}  // namespace console
