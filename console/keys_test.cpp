#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

constexpr int kDelay = 50;

// Terminal input as a script: units that are there at once, and pauses. A short pause is
// over within the escape delay, a long one is not.
class ScriptedKeys : public KeySource {
 public:
  enum Pause { kNone, kShort, kLong };
  struct Unit {
    RawKey raw;
    Pause pause;
  };

  explicit ScriptedKeys(std::vector<Unit> units) : units_(std::move(units)) {}

  RawKey next(int wait_ms) override {
    if (units_.empty()) return {};
    Unit& u = units_.front();
    if (u.pause == kLong || (u.pause == kShort && wait_ms < kDelay)) {
      // The reader gave up; by its next call the unit has arrived.
      if (u.pause == kLong) u.pause = kNone;
      return {};
    }
    const RawKey r = u.raw;
    units_.erase(units_.begin());
    return r;
  }
  void unget(const RawKey& raw) override { units_.insert(units_.begin(), {raw, kNone}); }

 private:
  std::vector<Unit> units_;
};

using Units = std::vector<ScriptedKeys::Unit>;

// Characters that arrive together; '|' is a long pause, '^' a short one, '@' an ESC.
Units typed(const std::string& text) {
  Units u;
  ScriptedKeys::Pause pause = ScriptedKeys::kNone;
  for (char c : text) {
    if (c == '|' || c == '^') {
      pause = c == '|' ? ScriptedKeys::kLong : ScriptedKeys::kShort;
      continue;
    }
    u.push_back({RawKey::character(c == '@' ? 0x1B : static_cast<unsigned char>(c)), pause});
    pause = ScriptedKeys::kNone;
  }
  return u;
}

std::vector<int> translate_all(Units units) {
  ScriptedKeys src(std::move(units));
  std::deque<unsigned char> out;
  for (int guard = 0; guard < 100; ++guard)
    if (!translate_key(src, kDelay, out)) {
      // Nothing at once: the key loop blocks until more arrives, then goes on.
      if (!translate_key(src, kDelay, out)) break;
    }
  return std::vector<int>(out.begin(), out.end());
}

TEST(Keys, EscapeAltAndSequences) {
  struct Row {
    const char* name;
    const char* input;
    std::vector<int> codes;
  } rows[] = {
      {"plain keys in order", "12?", {'1', '2', '?'}},
      {"ESC alone", "@", {0x1B}},
      {"ESC, later a key", "@|n", {0x1B, 'n'}},
      {"Alt+N", "@n", {0, 0x31}},
      {"Alt+Q upper case", "@Q", {0, 0x10}},
      {"Alt+1 and Alt+0", "@1@0", {0, 0x78, 0, 0x81}},
      {"two ESCs", "@@", {0x1B, 0x1B}},
      {"ESC and Enter", "@\r", {0, 0x1C}},
      {"ESC and a control key", "@\t", {0x1B, 0x09}},
      {"unknown CSI dropped whole", "@[99~x", {'x'}},
      {"unknown CSI with intermediates", "@[1;2 qx", {'x'}},
      {"private CSI reply dropped", "@[?1;2cx", {'x'}},
      {"cursor report is no key", "@[24;80Rx", {'x'}},
      {"unknown SS3 dropped whole", "@Ozx", {'x'}},
      {"Up in normal mode", "@[A", {0, 0x48}},
      {"Up in application mode", "@OA", {0, 0x48}},
      {"Ctrl+Up", "@[1;5A", {0, 0x8D}},
      {"Alt+Left", "@[1;3D", {0, 0x9B}},
      {"Shift+Right is Right", "@[1;2C", {0, 0x4D}},
      {"F1 by SS3", "@OP", {0, 0x3B}},
      {"F5 by tilde", "@[15~", {0, 0x3F}},
      {"F12 by tilde", "@[24~", {0, 0x86}},
      {"Delete by tilde", "@[3~", {0, 0x53}},
      {"Linux console F1", "@[[A", {0, 0x3B}},
      {"back tab", "@[Z", {0, 0x0F}},
      {"sequence bytes a little late", "@[1^;^5^A", {0, 0x8D}},
      {"Alt+[ alone", "@[", {0, 0x1A}},
      {"Alt+O alone", "@O", {0, 0x18}},
      {"broken sequence ends at the pause", "@[1|A", {'A'}},
      {"keypad digit", "@Oq", {'1'}},
      {"keypad Enter", "@OM", {0x0D}},
      {"NUL is Ctrl-@", "", {0, 0x03}},
      {"DEL is Backspace", "\x7F", {0x08}},
      {"Enter and Tab", "\r\t", {0x0D, 0x09}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Units units = typed(r.input);
    if (*r.input == '\0') units = {{RawKey::character(0), ScriptedKeys::kNone}};
    EXPECT_EQ(translate_all(units), r.codes);
  }
}

TEST(Keys, NamedKeysGiveScanCodes) {
  struct Row {
    Named key;
    Modifier mod;
    std::vector<int> codes;
  } rows[] = {
      {Named::kF1, Modifier::kNone, {0, 0x3B}},       {Named::kF10, Modifier::kNone, {0, 0x44}},
      {Named::kF11, Modifier::kNone, {0, 0x85}},      {Named::kF12, Modifier::kNone, {0, 0x86}},
      {Named::kF1, Modifier::kShift, {0, 0x54}},      {Named::kF10, Modifier::kAlt, {0, 0x71}},
      {Named::kF12, Modifier::kCtrl, {0, 0x8A}},      {Named::kHome, Modifier::kNone, {0, 0x47}},
      {Named::kUp, Modifier::kNone, {0, 0x48}},       {Named::kPageUp, Modifier::kNone, {0, 0x49}},
      {Named::kLeft, Modifier::kNone, {0, 0x4B}},     {Named::kRight, Modifier::kNone, {0, 0x4D}},
      {Named::kEnd, Modifier::kNone, {0, 0x4F}},      {Named::kDown, Modifier::kNone, {0, 0x50}},
      {Named::kPageDown, Modifier::kNone, {0, 0x51}}, {Named::kInsert, Modifier::kNone, {0, 0x52}},
      {Named::kDelete, Modifier::kNone, {0, 0x53}},   {Named::kLeft, Modifier::kCtrl, {0, 0x73}},
      {Named::kCentre, Modifier::kAlt, {0, 0x4C}},    {Named::kBackspace, Modifier::kNone, {0x08}},
      {Named::kBackspace, Modifier::kAlt, {0, 0x0E}}, {Named::kEnter, Modifier::kNone, {0x0D}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "key " << static_cast<int>(r.key) << " mod " << static_cast<int>(r.mod));
    EXPECT_EQ(translate_all({{RawKey::named(r.key, r.mod), ScriptedKeys::kNone}}), r.codes);
  }
}

TEST(Keys, EscBeforeANamedKeyIsAlt) {
  EXPECT_EQ(translate_all({{RawKey::character(0x1B), ScriptedKeys::kNone},
                           {RawKey::named(Named::kUp), ScriptedKeys::kNone}}),
            (std::vector<int>{0, 0x98}));
}

TEST(Keys, OtherInputGivesItsByteOrNothing) {
  EXPECT_EQ(translate_all({{RawKey::character(U'à'), ScriptedKeys::kNone},
                           {RawKey::character(U'€'), ScriptedKeys::kNone},
                           {RawKey::other(), ScriptedKeys::kNone},
                           {RawKey::character(U'°'), ScriptedKeys::kNone}}),
            (std::vector<int>{0x85, 0xF8}));
}

}  // namespace
}  // namespace console
