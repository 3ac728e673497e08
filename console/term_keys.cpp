/*
 * Turns what curses reads from stdscr into key codes, so curses must be started before a key is
 * read. A KeySource yields raw units (characters, named keys with a modifier, mouse reports);
 * decode() runs the translator over them, with queue_ for the finished codes and state_ for what
 * spans calls, and pop() hands the codes out one at a time. wait() sleeps in poll rather than in
 * curses, so that a byte on wake_fd can end the wait as well as a key.
 */
#include "console/term_keys.h"

#ifndef NCURSES_WIDECHAR
// Must come before curses.h, which otherwise may not declare wget_wch.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace console::term {

namespace {

// The curses key codes of the keys the PC keyboard has.
constexpr struct {
  int code;
  Named key;
  Modifier mod;
} kCursesKeys[] = {
    {KEY_HOME, Named::kHome, Modifier::kNone},
    {KEY_A1, Named::kHome, Modifier::kNone},
    {KEY_FIND, Named::kHome, Modifier::kNone},
    {KEY_UP, Named::kUp, Modifier::kNone},
    {KEY_PPAGE, Named::kPageUp, Modifier::kNone},
    {KEY_A3, Named::kPageUp, Modifier::kNone},
    {KEY_LEFT, Named::kLeft, Modifier::kNone},
    {KEY_B2, Named::kCentre, Modifier::kNone},
    {KEY_RIGHT, Named::kRight, Modifier::kNone},
    {KEY_END, Named::kEnd, Modifier::kNone},
    {KEY_C1, Named::kEnd, Modifier::kNone},
    {KEY_SELECT, Named::kEnd, Modifier::kNone},
    {KEY_DOWN, Named::kDown, Modifier::kNone},
    {KEY_NPAGE, Named::kPageDown, Modifier::kNone},
    {KEY_C3, Named::kPageDown, Modifier::kNone},
    {KEY_IC, Named::kInsert, Modifier::kNone},
    {KEY_DC, Named::kDelete, Modifier::kNone},
    {KEY_BTAB, Named::kBackTab, Modifier::kNone},
    {KEY_BACKSPACE, Named::kBackspace, Modifier::kNone},
    {KEY_ENTER, Named::kEnter, Modifier::kNone},
    {KEY_SHOME, Named::kHome, Modifier::kShift},
    {KEY_SR, Named::kUp, Modifier::kShift},
    {KEY_SPREVIOUS, Named::kPageUp, Modifier::kShift},
    {KEY_SLEFT, Named::kLeft, Modifier::kShift},
    {KEY_SRIGHT, Named::kRight, Modifier::kShift},
    {KEY_SEND, Named::kEnd, Modifier::kShift},
    {KEY_SF, Named::kDown, Modifier::kShift},
    {KEY_SNEXT, Named::kPageDown, Modifier::kShift},
    {KEY_SIC, Named::kInsert, Modifier::kShift},
    {KEY_SDC, Named::kDelete, Modifier::kShift},
};

// Input from curses, as units for the key translator.
class CursesKeys : public KeySource {
 public:
  // Units put back come first and without waiting, the last one put back before the others.
  RawKey next(int wait_ms) override {
    if (!back_.empty()) {
      RawKey r = back_.front();
      back_.pop_front();
      return r;
    }
    wtimeout(stdscr, wait_ms);
    wint_t wc = 0;
    const int rc = wget_wch(stdscr, &wc);
    // A timeout and an end of file both give this empty unit; KeyReader::wait() tells them apart.
    if (rc == ERR) return {};
    // The return code must decide, not the value: KEY_DOWN is 258, which is also the character
    // U+0102.
    if (rc == KEY_CODE_YES) return from_code(static_cast<int>(wc));
    return RawKey::character(static_cast<char32_t>(wc));
  }
  void unget(const RawKey& raw) override { back_.push_front(raw); }

 private:
  static RawKey from_code(int k) {
    if (k == KEY_MOUSE) {
      // curses matched the description's mouse prefix; its last byte tells the report's form.
      const char* prefix = tigetstr("kmous");
      // tigetstr gives null for an absent capability and -1 for a name that is no string; neither
      // may be dereferenced.
      const bool known = prefix && prefix != reinterpret_cast<char*>(-1) && *prefix;
      return RawKey::mouse(known ? static_cast<unsigned char>(prefix[std::strlen(prefix) - 1])
                                 : 'M');
    }
    if (k >= KEY_F(1) && k <= KEY_F(60)) {
      // F13 and up are F1 to F12 with Shift, Ctrl, Ctrl+Shift and Alt, twelve by twelve.
      const int n = k - KEY_F(1);
      constexpr Modifier kMods[] = {Modifier::kNone, Modifier::kShift, Modifier::kCtrl,
                                    Modifier::kCtrl, Modifier::kAlt};
      // The cast needs F1 to F12 to be the first twelve values of Named, in order. F29 has n = 28:
      // 28 % 12 = 4 is F5 and 28 / 12 = 2 is Ctrl. The highest n, 59, gives index 4, the last of
      // kMods.
      return RawKey::named(static_cast<Named>(n % 12), kMods[n / 12]);
    }
    for (const auto& [code, key, mod] : kCursesKeys)
      if (code == k) return RawKey::named(key, mod);
    return from_name(keyname(k));
  }

  // Keys with modifiers that the terminal description names itself, as "kUP5" (Ctrl+Up).
  static RawKey from_name(const char* name) {
    static constexpr std::pair<const char*, Named> kNames[] = {
        {"kUP", Named::kUp},        {"kDN", Named::kDown},    {"kLFT", Named::kLeft},
        {"kRIT", Named::kRight},    {"kHOM", Named::kHome},   {"kEND", Named::kEnd},
        {"kNXT", Named::kPageDown}, {"kPRV", Named::kPageUp}, {"kIC", Named::kInsert},
        {"kDC", Named::kDelete},
    };
    if (!name) return RawKey::other();
    for (const auto& [prefix, key] : kNames) {
      const std::size_t n = std::strlen(prefix);
      if (std::strncmp(name, prefix, n) != 0) continue;
      const char* rest = name + n;
      if (rest[0] >= '2' && rest[0] <= '8' && rest[1] == '\0') {
        // The digit is one more than a mask of Shift 1, Alt 2 and Ctrl 4. One modifier is kept,
        // Ctrl before Alt before Shift: '6' gives 5, Ctrl+Shift, and so Ctrl.
        const int bits = rest[0] - '1';
        const Modifier mod = (bits & 4)   ? Modifier::kCtrl
                             : (bits & 2) ? Modifier::kAlt
                                          : Modifier::kShift;
        return RawKey::named(key, mod);
      }
    }
    return RawKey::other();
  }

  std::deque<RawKey> back_;
};

}  // namespace

KeyReader::KeyReader() : source_(std::make_unique<CursesKeys>()), escdelay_(get_escdelay()) {}

KeyReader::~KeyReader() = default;

bool KeyReader::pop(int& code) {
  if (queue_.empty()) return false;
  code = queue_.front();
  queue_.pop_front();
  return true;
}

bool KeyReader::decode() {
  if (!translate_key(*source_, escdelay_, queue_, state_)) return false;
  empty_reads_ = 0;
  return true;
}

void KeyReader::discard() {
  while (decode()) {
  }
  // Comes after the loop, since each decode() may add codes to the queue.
  queue_.clear();
}

void KeyReader::reset() {
  queue_.clear();
  state_ = KeyState{};
}

bool KeyReader::wait(int tty_fd, int wake_fd) {
  pollfd fds[2] = {{tty_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) return true;  // a signal: the caller looks at it
  if (fds[1].revents) {
    char buf[64];
    // Emptied, or the next poll would return at once. wake_fd has to be non-blocking, or the read
    // after the last byte would hang.
    while (::read(wake_fd, buf, sizeof buf) > 0) {
    }
  }
  const short revents = fds[0].revents;
  // Decoding comes before the hang-up test, so keys typed just before the terminal went are still
  // delivered.
  if (!revents || decode()) return true;
  // Readable but nothing to read: end of file, a read error or a hang-up.
  int available = 0;
  // A single empty read is not taken for the end: the first two return true and the caller waits
  // again, the third in a row returns false. A successful decode() starts the count afresh.
  return !((revents & (POLLHUP | POLLERR | POLLNVAL)) || ioctl(tty_fd, FIONREAD, &available) != 0 ||
           (available == 0 && ++empty_reads_ >= 3));
}

}  // namespace console::term
