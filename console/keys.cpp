#include "console/keys.h"

#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"

namespace console {

namespace {

constexpr char32_t kEsc = 0x1B;

// Scan codes of the PC keyboard: alone (or with Shift), with Ctrl, with Alt; -1 for none.
struct Codes {
  int plain, ctrl, alt;
};

constexpr Codes kCursorCodes[] = {
    {0x47, 0x77, 0x97},  // Home
    {0x48, 0x8D, 0x98},  // Up
    {0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x73, 0x9B},  // Left
    {0x4C, 0x8F, -1},    // keypad centre
    {0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x75, 0x9F},  // End
    {0x50, 0x91, 0xA0},  // Down
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x93, 0xA3},  // Delete
};

void emit_scan(int code, std::deque<unsigned char>& out) {
  out.push_back(0);
  out.push_back(static_cast<unsigned char>(code));
}

void emit_named(Named key, Modifier mod, std::deque<unsigned char>& out) {
  // Backspace and Enter are plain bytes; only Alt makes them extended.
  if (key == Named::kBackspace) {
    if (mod == Modifier::kAlt) return emit_scan(0x0E, out);
    out.push_back(mod == Modifier::kCtrl ? 0x7F : 0x08);
    return;
  }
  if (key == Named::kEnter) {
    if (mod == Modifier::kAlt) return emit_scan(0x1C, out);
    out.push_back(mod == Modifier::kCtrl ? 0x0A : 0x0D);
    return;
  }
  int code = scan_code(key, mod);
  if (code < 0) code = scan_code(key, Modifier::kNone);
  if (code >= 0) emit_scan(code, out);
}

void emit_char(char32_t c, std::deque<unsigned char>& out) {
  if (c == 0) return emit_scan(0x03, out);  // Ctrl-@: a bare 0 would start a two-code key
  if (c == 0x7F) {
    out.push_back(0x08);  // what most terminals send for Backspace
    return;
  }
  if (c < 0x80) {
    out.push_back(static_cast<unsigned char>(c));
    return;
  }
  const int b = cp437_from_unicode(c);
  if (b >= 0) out.push_back(static_cast<unsigned char>(b));
}

// The modifier of an xterm-style parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Modifier modifier_of(int param) {
  const int bits = param > 1 ? param - 1 : 0;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 2) return Modifier::kAlt;
  if (bits & 1) return Modifier::kShift;
  return Modifier::kNone;
}

std::vector<int> parameters(const std::string& text) {
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (values.back() < 10000) values.back() = values.back() * 10 + (c - '0');
    } else {
      return {};  // private markers ('?', '>'...): replies and reports, no keys
    }
  }
  return values;
}

// The keys of the letters ending a cursor-key sequence (CSI or SS3).
constexpr std::pair<char, Named> kCursorFinals[] = {
    {'A', Named::kUp},     {'B', Named::kDown}, {'C', Named::kRight}, {'D', Named::kLeft},
    {'E', Named::kCentre}, {'F', Named::kEnd},  {'H', Named::kHome},  {'P', Named::kF1},
    {'Q', Named::kF2},     {'R', Named::kF3},   {'S', Named::kF4},
};

// The keys of CSI n ~.
constexpr std::pair<int, Named> kTildeKeys[] = {
    {1, Named::kHome},   {2, Named::kInsert},   {3, Named::kDelete}, {4, Named::kEnd},
    {5, Named::kPageUp}, {6, Named::kPageDown}, {7, Named::kHome},   {8, Named::kEnd},
    {11, Named::kF1},    {12, Named::kF2},      {13, Named::kF3},    {14, Named::kF4},
    {15, Named::kF5},    {17, Named::kF6},      {18, Named::kF7},    {19, Named::kF8},
    {20, Named::kF9},    {21, Named::kF10},     {23, Named::kF11},   {24, Named::kF12},
};

template <typename Table, typename Code>
bool look_up(const Table& table, Code code, Named& key) {
  for (const auto& [c, k] : table)
    if (static_cast<char32_t>(c) == static_cast<char32_t>(code)) {
      key = k;
      return true;
    }
  return false;
}

void decode_csi(const std::string& text, char32_t final, std::deque<unsigned char>& out) {
  const std::vector<int> p = parameters(text);
  if (p.empty()) return;
  const Modifier mod = modifier_of(p.size() > 1 ? p[1] : 1);
  Named key;
  if (final == '~') {
    if (p[0] >= 0 && look_up(kTildeKeys, p[0], key)) emit_named(key, mod, out);
  } else if (final == 'Z') {
    if (text.empty()) emit_named(Named::kBackTab, Modifier::kNone, out);
  } else if (look_up(kCursorFinals, final, key)) {
    // A report ("row;col R") has a first number other than 1; keys have none or 1.
    if (p[0] <= 1) emit_named(key, mod, out);
  }
}

// ESC and the character c, which starts nothing more: Alt+c where the PC keyboard has it;
// otherwise ESC and a key of its own (another ESC, a control key), and both count. An 8-bit
// introducer with nothing after it gives nothing.
void alt_with(KeySource& src, char32_t c, bool eight_bit, std::deque<unsigned char>& out) {
  if (eight_bit) return;
  const int code = alt_scan_code(c);
  if (code >= 0) return emit_scan(code, out);
  out.push_back(static_cast<unsigned char>(kEsc));
  src.unget(RawKey::character(c));
}

bool sequence_byte(const RawKey& b) {
  return b.kind == RawKey::kChar && b.ch >= 0x20 && b.ch <= 0x7E;
}
bool final_byte(const RawKey& b) { return sequence_byte(b) && b.ch > 0x3F; }

// No key's sequence has more parameter and intermediate bytes than this.
constexpr std::size_t kLongest = 64;

// Reads parameter and intermediate bytes into text (kLongest of them and one more, to tell an
// over-long sequence) up to the final byte, which it gives, however many come. Anything else ends
// the sequence, cut short, and is put back; kNothing then. A pause marks the cut in state, so that
// the bytes still to come are dropped too.
RawKey rest_of_sequence(KeySource& src, int delay, std::string& text, KeyState& state) {
  for (;;) {
    const RawKey b = src.next(delay);
    if (!sequence_byte(b)) {
      if (b.kind == RawKey::kNothing)
        state.cut = true;
      else
        src.unget(b);
      return RawKey{};
    }
    if (final_byte(b)) return b;
    if (text.size() <= kLongest) text.push_back(static_cast<char>(b.ch));
  }
}

// Reads the rest of a sequence that began ESC intro, as rest_of_sequence(); ESC intro with
// nothing after it is as alt_with() says.
RawKey sequence_final(KeySource& src, int delay, char32_t intro, bool eight_bit, std::string& text,
                      std::deque<unsigned char>& out, KeyState& state) {
  const RawKey b = src.next(delay);
  if (!sequence_byte(b)) {
    if (b.kind != RawKey::kNothing) src.unget(b);
    alt_with(src, intro, eight_bit, out);
    return RawKey{};
  }
  if (final_byte(b)) return b;
  text.push_back(static_cast<char>(b.ch));
  return rest_of_sequence(src, delay, text, state);
}

// Drops up to count units of a report's bytes, as long as they come within the delay.
void drop_bytes(KeySource& src, int delay, int count) {
  for (int i = 0; i < count; ++i) {
    const RawKey b = src.next(delay);
    if (b.kind == RawKey::kChar) continue;
    if (b.kind != RawKey::kNothing) src.unget(b);
    return;
  }
}

// The rest of an SGR mouse report after ESC [ <: digits and semicolons up to M or m. Anything
// else ends it and is read again.
void drop_sgr_mouse(KeySource& src, int delay) {
  for (;;) {
    const RawKey b = src.next(delay);
    if (b.kind == RawKey::kChar && ((b.ch >= '0' && b.ch <= '9') || b.ch == ';')) continue;
    if (b.kind == RawKey::kChar && (b.ch == 'M' || b.ch == 'm')) return;
    if (b.kind != RawKey::kNothing) src.unget(b);
    return;
  }
}

// curses took the mouse prefix of the terminal description: the rest of the report goes too.
void mouse_report(KeySource& src, int delay, char32_t last) {
  if (last == '<') return drop_sgr_mouse(src, delay);
  drop_bytes(src, delay, 3);  // X10: button, column and row, one byte each
}

constexpr char32_t kBel = 0x07;
constexpr char32_t kCan = 0x18;
constexpr char32_t kSub = 0x1A;
constexpr char32_t kStringTerminator = 0x9C;  // ST, 8-bit form

// The final bytes of the string introducers: DCS, SOS, OSC, PM and APC.
bool starts_string(char32_t intro) {
  return intro == 'P' || intro == 'X' || intro == ']' || intro == '^' || intro == '_';
}

// What may follow ESC to start a sequence or a string.
bool introduces(char32_t c) { return c == '[' || c == 'O' || starts_string(c); }

// ESC intro (or its 8-bit form) of a control string has been read: a terminal's reply or
// report, dropped up to its terminator, BEL or ST (ESC \). Its length does not matter, the
// decoder keeps nothing of it. It also ends, dropped, where the terminal would abandon it (CAN,
// SUB), at a pause longer than the delay, at a key the terminal named, or at an ESC; when that
// ESC starts another sequence, the sequence is read again.
void control_string(KeySource& src, int delay, char32_t intro, bool eight_bit,
                    std::deque<unsigned char>& out) {
  for (bool first = true;; first = false) {
    const RawKey b = src.next(delay);
    if (b.kind != RawKey::kChar) {
      if (b.kind != RawKey::kNothing) src.unget(b);
      if (first) alt_with(src, intro, eight_bit, out);
      return;
    }
    if (b.ch == kBel || b.ch == kStringTerminator || b.ch == kCan || b.ch == kSub) return;
    if (b.ch != kEsc) continue;
    // A reply's ESC is never a key press: unless it starts another sequence, it is taken as
    // a terminator cut short.
    const RawKey after = src.next(delay);
    if (after.kind == RawKey::kChar && after.ch == '\\') return;
    if (after.kind != RawKey::kNothing) src.unget(after);
    if (after.kind == RawKey::kChar && introduces(after.ch)) src.unget(b);
    return;
  }
}

// ESC [ has been read: the rest of a control sequence, decoded when it is a known key and
// dropped whole otherwise.
void control_sequence(KeySource& src, int delay, bool eight_bit, std::deque<unsigned char>& out,
                      KeyState& state) {
  std::string text;
  const RawKey b = sequence_final(src, delay, '[', eight_bit, text, out, state);
  if (b.kind == RawKey::kNothing || text.size() > kLongest) return;
  if (text.empty() && b.ch == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    const RawKey f = src.next(delay);
    if (f.kind == RawKey::kChar && f.ch >= 'A' && f.ch <= 'E')
      emit_named(static_cast<Named>(static_cast<int>(Named::kF1) + (f.ch - 'A')), Modifier::kNone,
                 out);
    else if (f.kind != RawKey::kNothing && f.kind != RawKey::kChar)
      src.unget(f);
    return;
  }
  if (text.empty() && b.ch == 'M') return drop_bytes(src, delay, 3);  // X10 mouse report
  // The marks around a paste: what lies between them is text, never keys.
  if (b.ch == '~' && (text == "200" || text == "201")) {
    state.paste = text == "200";
    return;
  }
  decode_csi(text, b.ch, out);
}

// ESC O has been read: one final byte (SS3), or Alt+O when nothing follows.
void single_shift(KeySource& src, int delay, bool eight_bit, std::deque<unsigned char>& out,
                  KeyState& state) {
  std::string text;
  const RawKey b = sequence_final(src, delay, 'O', eight_bit, text, out, state);
  if (b.kind == RawKey::kNothing || text.size() > kLongest) return;
  const std::vector<int> p = parameters(text);
  const Modifier mod = modifier_of(p.empty() ? 1 : p.back());
  Named key;
  if (look_up(kCursorFinals, b.ch, key)) {
    emit_named(key, mod, out);
  } else if (b.ch == 'M') {
    emit_named(Named::kEnter, mod, out);
  } else if (b.ch >= 'p' && b.ch <= 'y') {
    out.push_back(static_cast<unsigned char>('0' + (b.ch - 'p')));  // keypad digits
  } else if (b.ch >= 'j' && b.ch <= 'o') {
    out.push_back(static_cast<unsigned char>("*+,-./"[b.ch - 'j']));
  } else if (b.ch == 'X') {
    out.push_back('=');
  }
}

// The introducer intro has been read, after ESC or as its 8-bit form (0x80 + intro - 0x40):
// what it starts.
void introduced(KeySource& src, int delay, char32_t intro, bool eight_bit,
                std::deque<unsigned char>& out, KeyState& state) {
  if (intro == '[') return control_sequence(src, delay, eight_bit, out, state);
  if (intro == 'O') return single_shift(src, delay, eight_bit, out, state);
  if (starts_string(intro)) return control_string(src, delay, intro, eight_bit, out);
}

void escape(KeySource& src, int delay, std::deque<unsigned char>& out, KeyState& state) {
  // Only a unit that is already there belongs to the ESC: the terminal sends Alt+key and its
  // sequences in one write, and the reader has already waited the escape delay.
  const RawKey n = src.next(0);
  switch (n.kind) {
    case RawKey::kNothing:
      out.push_back(static_cast<unsigned char>(kEsc));
      return;
    case RawKey::kOther:
      return;
    case RawKey::kKey:
      emit_named(n.key, Modifier::kAlt, out);
      return;
    case RawKey::kMouse:
      // ESC pressed just before a mouse report: the ESC counts, the report is dropped next.
      out.push_back(static_cast<unsigned char>(kEsc));
      src.unget(n);
      return;
    case RawKey::kChar:
      break;
  }
  if (introduces(n.ch)) return introduced(src, delay, n.ch, false, out, state);
  if (n.ch == 0x7F || n.ch == 0x08) return emit_scan(0x0E, out);
  if (n.ch == '\r') return emit_scan(0x1C, out);
  alt_with(src, n.ch, false, out);
}

}  // namespace

int scan_code(Named key, Modifier mod) {
  const int k = static_cast<int>(key);
  const int m = static_cast<int>(mod);
  if (key <= Named::kF10) {
    constexpr int kBase[] = {0x3B, 0x54, 0x5E, 0x68};  // alone, Shift, Ctrl, Alt
    return kBase[m] + k;
  }
  if (key == Named::kF11) return 0x85 + 2 * m;
  if (key == Named::kF12) return 0x86 + 2 * m;
  if (key >= Named::kHome && key <= Named::kDelete) {
    const Codes& c = kCursorCodes[k - static_cast<int>(Named::kHome)];
    if (mod == Modifier::kCtrl) return c.ctrl;
    if (mod == Modifier::kAlt) return c.alt;
    return c.plain;
  }
  if (key == Named::kBackTab) return 0x0F;
  return -1;
}

int alt_scan_code(char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  static constexpr struct {
    const char* keys;
    int first;
  } kRows[] = {
      {"qwertyuiop[]", 0x10}, {"asdfghjkl;'`", 0x1E}, {"\\zxcvbnm,./", 0x2B},
      {"123456789", 0x78},    {"0-=", 0x81},
  };
  for (const auto& row : kRows)
    for (int i = 0; row.keys[i]; ++i)
      if (static_cast<char32_t>(static_cast<unsigned char>(row.keys[i])) == ch)
        return row.first + i;
  return -1;
}

bool translate_key(KeySource& src, int escdelay_ms, std::deque<unsigned char>& out, KeyState& state,
                   std::chrono::steady_clock::time_point now) {
  const RawKey r = src.next(0);
  if (r.kind == RawKey::kNothing) return false;
  if (state.paste && now - state.last >= kPastePause) state.paste = false;
  state.last = now;
  if (state.cut) {
    // The first unit after the pause tells whether the sequence goes on.
    state.cut = false;
    if (final_byte(r)) return true;
    if (sequence_byte(r)) {
      std::string ignored;
      rest_of_sequence(src, escdelay_ms, ignored, state);
      return true;
    }
  }
  if (state.paste) {
    // Inside a paste only its end mark counts; every other unit is dropped.
    if (r.kind == RawKey::kChar && r.ch == kEsc) {
      std::deque<unsigned char> dropped;
      escape(src, escdelay_ms, dropped, state);
    } else if (r.kind == RawKey::kChar && r.ch == 0x9B) {
      std::deque<unsigned char> dropped;
      introduced(src, escdelay_ms, '[', true, dropped, state);
    }
    return true;
  }
  switch (r.kind) {
    case RawKey::kNothing:
      return false;
    case RawKey::kOther:
      return true;
    case RawKey::kKey:
      emit_named(r.key, r.mod, out);
      return true;
    case RawKey::kMouse:
      mouse_report(src, escdelay_ms, r.ch);
      return true;
    case RawKey::kChar:
      break;
  }
  if (r.ch == kEsc)
    escape(src, escdelay_ms, out, state);
  else if (r.ch >= 0x80 && r.ch <= 0x9F)
    introduced(src, escdelay_ms, r.ch - 0x40, true, out, state);  // C1 controls are no keys
  else
    emit_char(r.ch, out);
  return true;
}

bool translate_key(KeySource& src, int escdelay_ms, std::deque<unsigned char>& out) {
  KeyState state;
  return translate_key(src, escdelay_ms, out, state);
}

}  // namespace console
