// Fuzzes the key decoder: terminal input turned into PC key codes. Every call gives one whole
// key or nothing: a code from 1 to 255, or 0 and a scan code the PC keyboard has; every call
// that gives true takes some input; the decoder hands back only the unit it read last; and
// input that is there is always read.
//
// Input: the bytes a terminal sends, as UTF-8 where they form it (any other byte stands for
// itself), with five bytes of their own: 0xF8 a pause longer than the escape delay before the
// next unit, 0xF9 a pause shorter than it, 0xFA k a key the terminal named (k picks the key and
// its modifier), 0xFB a key the PC keyboard lacks, 0xFC k the mouse prefix that curses names
// (k odd: ESC [ <, even: ESC [ M).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/keys.h"
#include "fuzz/verifica.h"

namespace {

using console::KeySource;
using console::Modifier;
using console::Named;
using console::RawKey;
using fuzz::verifica;

constexpr int kDelay = 25;
constexpr int kNamed = static_cast<int>(Named::kEnter) + 1;

struct Unit {
  RawKey raw;
  int pause;  // 0 none; 1 shorter than the escape delay; 2 longer
};

std::vector<Unit> units_of(const std::uint8_t* data, std::size_t size) {
  std::vector<Unit> units;
  int pause = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    RawKey raw;
    if (b == 0xF8 || b == 0xF9) {
      pause = b == 0xF8 ? 2 : 1;
      continue;
    } else if (b == 0xFA) {
      const int k = i + 1 < size ? data[++i] : 0;
      raw = RawKey::named(static_cast<Named>(k % kNamed), static_cast<Modifier>(k / kNamed % 4));
    } else if (b == 0xFB) {
      raw = RawKey::other();
    } else if (b == 0xFC) {
      const int k = i + 1 < size ? data[++i] : 0;
      raw = RawKey::mouse(k & 1 ? '<' : 'M');
    } else {
      // A UTF-8 lead byte and as many bytes as it calls for, when they follow; else the byte.
      const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      char32_t c = b;
      bool whole = i + more < size;
      for (int k = 1; whole && k <= more; ++k) whole = (data[i + k] & 0xC0) == 0x80;
      if (more > 0 && whole) {
        c = b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) c = c << 6 | (data[i + k] & 0x3F);
        i += static_cast<std::size_t>(more);
      }
      raw = RawKey::character(c);
    }
    units.push_back({raw, pause});
    pause = 0;
  }
  return units;
}

// The units in order, with their pauses: a pause makes one read give nothing (none when the
// read waits the escape delay and the pause is the short one), as time passes between reads.
class Input : public KeySource {
 public:
  explicit Input(std::vector<Unit> units) : units_(std::move(units)) {}

  RawKey next(int wait_ms) override {
    if (!back_.empty()) {
      const RawKey r = back_.back();
      back_.pop_back();
      given_.push_back(r);
      return r;
    }
    if (pos_ == units_.size()) return {};
    Unit& u = units_[pos_];
    if (u.pause == 2 || (u.pause == 1 && wait_ms < kDelay)) {
      u.pause = 0;
      return {};
    }
    ++pos_;
    given_.push_back(u.raw);
    return u.raw;
  }

  void unget(const RawKey& raw) override {
    verifica(!given_.empty(), "a unit given back was read");
    const RawKey& last = given_.back();
    verifica(
        raw.kind == last.kind && raw.ch == last.ch && raw.key == last.key && raw.mod == last.mod,
        "the unit given back is the one read last");
    given_.pop_back();
    back_.push_back(raw);
  }

  bool drained() const { return pos_ == units_.size() && back_.empty(); }
  // Units taken and kept (not given back).
  std::size_t taken() const { return given_.size(); }

 private:
  std::vector<Unit> units_;
  std::size_t pos_ = 0;
  std::vector<RawKey> back_;   // given back, the last on top
  std::vector<RawKey> given_;  // read and not given back, in order
};

// Every scan code the decoder may give after a 0.
std::vector<bool> scan_codes() {
  std::vector<bool> known(256);
  for (int k = 0; k < kNamed; ++k)
    for (int m = 0; m < 4; ++m) {
      const int code = console::scan_code(static_cast<Named>(k), static_cast<Modifier>(m));
      if (code >= 0) known[static_cast<std::size_t>(code)] = true;
    }
  for (char32_t c = 0; c < 0x80; ++c) {
    const int code = console::alt_scan_code(c);
    if (code >= 0) known[static_cast<std::size_t>(code)] = true;
  }
  // Ctrl-@, Alt+Backspace, Alt+Enter.
  for (int code : {0x03, 0x0E, 0x1C}) known[static_cast<std::size_t>(code)] = true;
  return known;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<bool> known = scan_codes();
  if (size > 4096) return -1;
  std::vector<Unit> units = units_of(data, size);
  const std::size_t limit = 2 * units.size() + 2;
  Input input(std::move(units));
  std::deque<unsigned char> out;
  console::KeyState state;
  // As the key loop: decode what is there; when nothing is, wait for more.
  for (std::size_t calls = 0;; ++calls) {
    verifica(calls <= limit, "the decoder comes to the end of its input");
    const std::size_t before = out.size();
    const std::size_t taken = input.taken();
    const bool got = console::translate_key(input, kDelay, out, state);
    const std::size_t added = out.size() - before;
    if (!got) {
      verifica(added == 0, "nothing read, nothing given");
      if (input.drained()) break;
      continue;
    }
    verifica(input.taken() > taken, "a key takes input");
    if (added == 1) {
      verifica(out[before] != 0, "a lone code is not 0");
    } else if (added == 2) {
      verifica(out[before] == 0 && out[before + 1] != 0, "two codes are 0 and a scan code");
      verifica(known[out[before + 1]], "the scan code is one the PC keyboard has");
    } else {
      verifica(added == 0, "one key per call");
    }
  }
  return 0;
}
