/*
 * Drives translate_key() with scripted terminal input and compares the bytes it appends with
 * expected key codes. typed() turns a short string into units with pauses, ScriptedKeys hands them
 * out as the translator's source, and translate_all() calls the translator until the script is
 * spent. Pauses are played by the answers of next(), so no test sleeps. A KeyState lives through
 * one row's input, because cuts and pastes are remembered between calls, and the next row starts
 * with a fresh one. The paste timeout test runs its own loop, since it has to choose the time of
 * every step.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// The translator asks next() for a wait of either 0 or this delay, so the value matters only in
// being more than 0: that is how next() tells the two apart.
constexpr int kDelay = 50;

// Terminal input as a script: units that are there at once, and pauses. A short pause is
// over within the escape delay, a long one is not.
class ScriptedKeys : public KeySource {
 public:
  enum Pause { kNone, kShort, kLong };
  // The pause comes before raw, not after it.
  struct Unit {
    RawKey raw;
    Pause pause;
  };

  explicit ScriptedKeys(std::vector<Unit> units) : units_(std::move(units)) {}

  // An empty result means either a pause or the end of the script, and the caller can't tell which
  // from one call. A long pause is used up by the first call that meets it, whatever its wait. A
  // short one stays in place for calls with wait 0, however many come, and gives way only to a
  // call that waits kDelay. So a short pause belongs inside a sequence, where the translator
  // waits, and not before ESC's next unit or at the start of a key, which are read with wait 0.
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
  // A unit given back has no pause, so even next(0) finds it. Units go in at the front and come
  // out in reverse order: control_string() gives back the unit after an ESC and then the ESC, and
  // the ESC is read first again.
  void unget(const RawKey& raw) override { units_.insert(units_.begin(), {raw, kNone}); }

 private:
  std::vector<Unit> units_;
};

using Units = std::vector<ScriptedKeys::Unit>;

// Characters that arrive together; '|' is a long pause, '%' a short one, '@' an ESC; '{' and
// '}' are the mouse prefixes curses names, ESC [ < and ESC [ M.
Units typed(const std::string& text) {
  Units u;
  // Holds the pause for the next unit and is reset once used. Marks in a row count as the last
  // one, and a mark at the end of the text has no effect.
  ScriptedKeys::Pause pause = ScriptedKeys::kNone;
  for (char c : text) {
    if (c == '|' || c == '%') {
      pause = c == '|' ? ScriptedKeys::kLong : ScriptedKeys::kShort;
      continue;
    }
    // The cast keeps bytes from 0x80 up in the range 0x80 to 0xFF where char is signed. Without it
    // "\x9b" would become 0xFFFFFF9B and miss the translator's test for 8-bit introducers.
    RawKey raw = RawKey::character(c == '@' ? 0x1B : static_cast<unsigned char>(c));
    if (c == '{' || c == '}') raw = RawKey::mouse(c == '{' ? '<' : 'M');
    u.push_back({raw, pause});
    pause = ScriptedKeys::kNone;
  }
  return u;
}

// Gives all the codes of a script as ints, which compare directly with the rows' lists. The calls
// use the real clock, and scripted pauses take no real time, so '|' inside a paste does not reach
// kPastePause.
std::vector<int> translate_all(Units units) {
  ScriptedKeys src(std::move(units));
  std::deque<unsigned char> out;
  KeyState state;
  // The bound makes a translator that keeps reporting input without using it up fail the
  // comparison instead of hanging the test.
  for (int guard = 0; guard < 100; ++guard)
    if (!translate_key(src, kDelay, out, state)) {
      // Nothing at once: the key loop blocks until more arrives, then goes on.
      if (!translate_key(src, kDelay, out, state)) break;
    }
  return std::vector<int>(out.begin(), out.end());
}

TEST(Keys, EscapeAltAndSequences) {
  // 23 parameters make 46 bytes, under the decoder's limit of 64, so these rows are dropped for
  // their unknown final byte and not for their length.
  std::string params23;
  for (int i = 0; i < 23; ++i) params23 += "9;";
  // 10000 bytes, far over the limit. The row ends in 'A' with a first parameter of 1, which would
  // decode as Up if the length were not checked.
  std::string params5000;
  for (int i = 0; i < 5000; ++i) params5000 += "1;";
  struct Row {
    const char* name;
    std::string input;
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
      {"sequence bytes a little late", "@[1%;%5%A", {0, 0x8D}},
      {"Alt+[ alone", "@[", {0, 0x1A}},
      {"Alt+O alone", "@O", {0, 0x18}},
      {"CSI of 23 parameters dropped whole", "@[" + params23 + "2m2", {'2'}},
      {"CSI of 5000 parameters dropped whole", "@[" + params5000 + "5A?", {'?'}},
      {"SS3 with many parameters dropped whole", "@O" + params23 + "2z?", {'?'}},
      {"CSI with many intermediates", "@[1" + std::string(300, ' ') + "q?", {'?'}},
      {"cut sequence: its tail is dropped when it comes", "@[9;9|;9;2m?", {'?'}},
      {"cut sequence: its final alone is dropped", "@[1|A?", {'?'}},
      {"cut sequence: a tail cut again", "@[1;|2;|3m?", {'?'}},
      {"cut sequence: a new sequence after it", "@[1|@[A", {0, 0x48}},
      {"cut sequence: a control key after it", "@[1|\r", {0x0D}},
      {"cut sequence: only the next burst is taken", "@[1|x|1", {'1'}},
      {"cut SS3: its tail is dropped", "@O1|;5P?", {'?'}},
      {"keypad digit", "@Oq", {'1'}},
      {"keypad Enter", "@OM", {0x0D}},
      {"NUL is Ctrl-@", "", {0, 0x03}},
      {"DEL is Backspace", "\x7F", {0x08}},
      {"Enter and Tab", "\r\t", {0x0D, 0x09}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Units units = typed(r.input);
    // typed() gives no unit for an empty text, so an empty input stands for a single NUL
    // character, expected as 0 and 0x03.
    if (r.input.empty()) units = {{RawKey::character(0), ScriptedKeys::kNone}};
    EXPECT_EQ(translate_all(units), r.codes);
  }
}

// What a terminal sends on its own (mouse reports, replies to queries) gives no key, whatever
// its digits; the key typed after it still counts.
TEST(Keys, RepliesAndMouseReportsAreNoKeys) {
  // The digits are ordinary keys, so if the string were given up part way the rest of them would
  // show in the result.
  const std::string long_reply = "@]52;c;" + std::string(5000, '1') + "\a?";
  struct Row {
    const char* name;
    // Some literals below are split after a \x escape, because a hex escape takes in every hex
    // digit that follows: "\x9d" and "0;1" written as one would not begin with the byte 0x9D.
    std::string input;
    std::vector<int> codes;
  } rows[] = {
      {"SGR mouse press", "@[<0;10;10M?", {'?'}},
      {"SGR mouse release", "@[<0;12;21m?", {'?'}},
      {"SGR mouse after the curses prefix", "{0;10;10M?", {'?'}},
      {"SGR mouse release after the prefix", "{35;1;2m1", {'1'}},
      {"SGR mouse cut short after the prefix", "{0;1|2", {'2'}},
      {"SGR mouse prefix, then a letter", "{0;1x", {'x'}},
      {"X10 mouse", "@[M 12?", {'?'}},
      {"X10 mouse after the curses prefix", "} 12?", {'?'}},
      {"X10 mouse cut short after the prefix", "} |1", {'1'}},
      {"ESC just before a mouse report", "@{0;1;1M?", {0x1B, '?'}},
      {"urxvt mouse", "@[32;10;10M?", {'?'}},
      {"DCS reply", "@P1$r0m@\\?", {'?'}},
      {"OSC colour reply ended by BEL", "@]11;rgb:0000/0000/0000\a?", {'?'}},
      {"OSC colour reply ended by ST", "@]11;rgb:0000/0000/0000@\\?", {'?'}},
      {"APC", "@_Gi=31;OK@\\?", {'?'}},
      {"PM", "@^12@\\?", {'?'}},
      {"SOS", "@X1 2@\\?", {'?'}},
      {"string bytes a little late", "@]1%1;%2\a?", {'?'}},
      {"a reply far over 4 KiB", long_reply, {'?'}},
      {"8-bit OSC and ST",
       "\x9d"
       "0;1\x9c?",
       {'?'}},
      {"8-bit DCS",
       "\x90"
       "1$r0m\x9c?",
       {'?'}},
      {"8-bit SOS, APC and PM",
       "\x98"
       "1\x9c\x9f"
       "2\x9c\x9e"
       "1\a?",
       {'?'}},
      {"8-bit CSI mouse", "\x9b<0;1;1M?", {'?'}},
      {"8-bit CSI key",
       "\x9b"
       "A",
       {0, 0x48}},
      {"8-bit introducer alone", "\x9d|1", {'1'}},
      {"stray 8-bit ST", "\x9c?", {'?'}},
      {"string cut short by a pause", "@]11;rgb|1", {'1'}},
      {"string abandoned by CAN",
       "@]11;\x18"
       "1",
       {'1'}},
      {"string abandoned by SUB",
       "@P1\x1a"
       "2",
       {'2'}},
      {"string ended by a key's sequence", "@]11;@[A", {0, 0x48}},
      {"string ended by ESC ESC", "@]11;@@", {0x1B}},
      {"string ended by ESC and a key", "@]11;@x", {'x'}},
      {"string ESC cut short", "@]11;@|1", {'1'}},
      {"Alt+] alone", "@]", {0, 0x1B}},
      {"Alt+], later a key", "@]|1", {0, 0x1B, '1'}},
      {"Alt+P alone", "@P", {0, 0x19}},
      {"Alt+X alone", "@X", {0, 0x2D}},
      {"ESC and _ alone", "@_", {0x1B, '_'}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(translate_all(typed(r.input)), r.codes);
  }
}

// A marked paste is no key at all, whatever it holds and however it arrives; what follows its
// end counts again.
TEST(Keys, APasteGivesNoKey) {
  // Marks do not nest: in the row with marks inside, a second start mark leaves the paste open and
  // one end mark closes it. Sequences inside are still read whole, with their codes thrown away,
  // so that the end mark can be recognised.
  struct Row {
    const char* name;
    std::string input;
    std::vector<int> codes;
  } rows[] = {
      {"two lines", "@[200~echo 1 hello\rtouch x\r@[201~?", {'?'}},
      {"empty", "@[200~@[201~1", {'1'}},
      {"ESC, sequences and marks inside", "@[200~@@[A@[5~@]1\a@[200~2@[201~?", {'?'}},
      {"in pieces, with pauses", "@[200~1|22|@[2%01~?", {'?'}},
      {"8-bit marks",
       "\x9b"
       "200~1\x9b"
       "201~?",
       {'?'}},
      {"a key before it", "x@[200~1@[201~", {'x'}},
      {"no end yet", "@[200~1|2|?", {}},
      {"a lone end mark", "@[201~?", {'?'}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(translate_all(typed(r.input)), r.codes);
  }
  // A key the terminal names inside a paste is dropped too.
  Units units = typed("@[200~");
  // typed() has no character for a named key, so the unit is added by hand.
  units.push_back({RawKey::named(Named::kF5), ScriptedKeys::kNone});
  const Units end = typed("@[201~?");
  units.insert(units.end(), end.begin(), end.end());
  EXPECT_EQ(translate_all(units), (std::vector<int>{'?'}));
}

TEST(Keys, APasteThatStopsBeforeItsEndMarkEndsWhenTheInputPauses) {
  // Each step's input arrives at its time; a paste's pieces come within kPastePause.
  using std::chrono::milliseconds;
  struct Step {
    const char* input;
    milliseconds at;
  };
  // The limit counts from the last unit, not from the start mark. In the second row the gaps are
  // 500, 499 and 1001 ms, and only the last ends the paste. In the first the gap is exactly 1000
  // ms, which is already enough.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> codes;
  } rows[] = {
      {"a start mark alone, then a key", {{"@[200~", milliseconds{0}}, {"1", kPastePause}}, {'1'}},
      {"a paste in pieces, then a key",
       {{"@[200~ab", milliseconds{0}},
        {"cd", kPastePause / 2},
        {"e1", kPastePause - milliseconds{1}},
        {"?", 2 * kPastePause}},
       {'?'}},
      {"a paste ended in time",
       {{"@[200~1", milliseconds{0}}, {"@[201~?", kPastePause / 2}},
       {'?'}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t0 = std::chrono::steady_clock::now();
    // Kept across the steps while the source is made anew for each, so the open paste and the time
    // of its last unit are carried by the state alone.
    KeyState state;
    std::deque<unsigned char> out;
    for (const Step& step : r.steps) {
      ScriptedKeys src(typed(step.input));
      // One false is enough to end a step here, as the inputs have no pauses. The call that finds
      // nothing leaves the state's time as it was.
      while (translate_key(src, kDelay, out, state, t0 + step.at)) {
      }
    }
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), r.codes);
  }
}

// The string's characters are dropped, but the named key is put back and read by the next call as
// a key of its own.
TEST(Keys, AKeyNamedInsideAStringEndsIt) {
  Units units = typed("@]11;rgb");
  units.push_back({RawKey::named(Named::kF1), ScriptedKeys::kNone});
  EXPECT_EQ(translate_all(units), (std::vector<int>{0, 0x3B}));
}

// F1 to F10 count up from a base for each modifier: Alt+F10 is 0x68 + 9 = 0x71. F11 and F12 go up
// by 2 for each modifier: Ctrl+F12 is 0x86 + 2 * 2 = 0x8A. Alt with the keypad centre has no code
// of its own and falls back to the plain 0x4C.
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
    // The rows have no name, so a failure is traced by the numbers of its key and modifier; a
    // scoped enum needs the cast to be printed as one.
    SCOPED_TRACE(testing::Message()
                 << "key " << static_cast<int>(r.key) << " mod " << static_cast<int>(r.mod));
    EXPECT_EQ(translate_all({{RawKey::named(r.key, r.mod), ScriptedKeys::kNone}}), r.codes);
  }
}

// Up with Alt is 0x98, where Up alone is 0x48. The two units must be there together, as ESC takes
// in only what next(0) finds.
TEST(Keys, EscBeforeANamedKeyIsAlt) {
  EXPECT_EQ(translate_all({{RawKey::character(0x1B), ScriptedKeys::kNone},
                           {RawKey::named(Named::kUp), ScriptedKeys::kNone}}),
            (std::vector<int>{0, 0x98}));
}

// The characters come out as their code page 437 bytes, 0x85 and 0xF8. The euro sign has none
// there and gives nothing, like a key the PC keyboard lacks, and the degree sign after them is
// still read.
TEST(Keys, OtherInputGivesItsByteOrNothing) {
  EXPECT_EQ(translate_all({{RawKey::character(U'à'), ScriptedKeys::kNone},
                           {RawKey::character(U'€'), ScriptedKeys::kNone},
                           {RawKey::other(), ScriptedKeys::kNone},
                           {RawKey::character(U'°'), ScriptedKeys::kNone}}),
            (std::vector<int>{0x85, 0xF8}));
}

}  // namespace
}  // namespace console
