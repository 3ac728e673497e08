// Terminal input turned into the key codes of the PC keyboard: one byte, or 0 and a scan code.
#pragma once

#include <chrono>
#include <deque>

namespace console {

// The keys a terminal reports by name, as its description or an escape sequence tells them.
// clang-format off
enum class Named {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPageUp, kLeft, kCentre, kRight, kEnd, kDown, kPageDown, kInsert, kDelete,
  kBackTab, kBackspace, kEnter
};
// clang-format on

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// One unit of terminal input: a character typed, a named key, a key the PC keyboard lacks,
// the start of a mouse report, or nothing.
struct RawKey {
  enum Kind { kNothing, kChar, kKey, kOther, kMouse } kind = kNothing;
  char32_t ch = 0;
  Named key = Named::kF1;
  Modifier mod = Modifier::kNone;

  static RawKey character(char32_t c) { return {kChar, c, Named::kF1, Modifier::kNone}; }
  static RawKey named(Named k, Modifier m = Modifier::kNone) { return {kKey, 0, k, m}; }
  static RawKey other() { return {kOther, 0, Named::kF1, Modifier::kNone}; }
  // The terminal's mouse prefix, which the terminal description names, has been read; last is
  // its final byte: '<' (ESC [ <, the rest up to M or m) or anything else (ESC [ M, three
  // bytes follow).
  static RawKey mouse(char32_t last) { return {kMouse, last, Named::kF1, Modifier::kNone}; }
};

// Where the translator reads from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next unit, waiting at most wait_ms for it (0: only what is already there).
  virtual RawKey next(int wait_ms) = 0;
  // Gives a unit back; the next call of next() returns it.
  virtual void unget(const RawKey& raw) = 0;
};

// The scan code of a named key, or -1 when the PC keyboard has no such key.
int scan_code(Named key, Modifier mod);

// The scan code of Alt with this character, or -1.
int alt_scan_code(char32_t ch);

// Reads one key's worth of input that src holds now and appends its codes to out: a byte, or
// 0 and a scan code. ESC followed at once by a character is Alt with it; an escape sequence
// the terminal did not name is decoded when it is a well-known key and otherwise dropped
// whole, waiting up to escdelay_ms for each of its bytes. Mouse reports and the control
// strings of terminal replies (ESC P, ESC ], ESC _, ESC ^, ESC X up to BEL or ESC \, and
// their 8-bit forms) give no key at all. Gives false when src had nothing.
//
// A sequence cut short by a pause longer than the delay gives no key, and neither do its
// remaining bytes when they come: state remembers the cut until the next unit.
// A paste that the terminal marks (ESC [ 200 ~ up to ESC [ 201 ~) gives no key at all, however
// it arrives: state remembers a paste under way. A paste comes in one burst, so input that
// stops for kPastePause inside one ends it: a start mark sent alone, or a paste whose end was
// lost, would otherwise swallow every key for good. now is when src's units came.
inline constexpr std::chrono::milliseconds kPastePause{1000};
struct KeyState {
  bool cut = false;
  bool paste = false;
  std::chrono::steady_clock::time_point last{};  // when the last unit came
};
bool translate_key(KeySource& src, int escdelay_ms, std::deque<unsigned char>& out, KeyState& state,
                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// The same with no memory between calls: for input that comes whole.
bool translate_key(KeySource& src, int escdelay_ms, std::deque<unsigned char>& out);

}  // namespace console
