// The README and the man page list the terminal keys that the menu takes for one of its own:
// an extended key is 0 and a scan code, and a scan code equal to '1', '2', '?' or ESC acts as
// that key. The lists are held to the key table here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"

namespace {

using console::Modifier;
using console::Named;
using console::RawKey;
using Elenco = std::set<std::pair<std::string, std::string>>;  // {terminal key, menu key}

// Units given in one go, as a terminal sends a key.
class Unita : public console::KeySource {
 public:
  explicit Unita(std::vector<RawKey> u) : u_(std::move(u)) {}
  RawKey next(int) override {
    if (u_.empty()) return {};
    const RawKey r = u_.front();
    u_.erase(u_.begin());
    return r;
  }
  void unget(const RawKey& raw) override { u_.insert(u_.begin(), raw); }

 private:
  std::vector<RawKey> u_;
};

const std::map<int, std::string> kTastiMenu = {
    {0x31, "1"}, {0x32, "2"}, {0x3F, "?"}, {0x1B, "ESC"}};

// Adds to e the key called nome when its units give 0 and the code of a menu key.
void aggiungi(Elenco& e, const std::string& nome, std::vector<RawKey> unita) {
  Unita src(std::move(unita));
  std::deque<unsigned char> codici;
  while (console::translate_key(src, 50, codici)) {
  }
  if (codici.size() != 2 || codici[0] != 0) return;
  const auto menu = kTastiMenu.find(codici[1]);
  if (menu != kTastiMenu.end()) e.insert({nome, menu->second});
}

// Every named key with every modifier, and Alt with every printable character.
Elenco dalla_tabella() {
  static const char* const kNomi[] = {
      "F1",  "F2",   "F3",   "F4",     "F5",     "F6",        "F7",        "F8",       "F9",
      "F10", "F11",  "F12",  "Home",   "Up",     "PgUp",      "Left",      "keypad 5", "Right",
      "End", "Down", "PgDn", "Insert", "Delete", "Shift+Tab", "Backspace", "Enter"};
  static const char* const kModificatori[] = {"", "Shift+", "Ctrl+", "Alt+"};
  Elenco e;
  for (int k = 0; k <= static_cast<int>(Named::kEnter); ++k)
    for (int m = 0; m < 4; ++m)
      aggiungi(e, std::string(kModificatori[m]) + kNomi[k],
               {RawKey::named(static_cast<Named>(k), static_cast<Modifier>(m))});
  // ESC and a character is Alt with it; a letter with or without Shift is one key cap.
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (c >= 'A' && c <= 'Z') continue;
    const char cap = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    aggiungi(e, std::string("Alt+") + cap, {RawKey::character(0x1B), RawKey::character(c)});
  }
  return e;
}

std::vector<std::string> righe(const std::string& file) {
  std::ifstream f(std::string(TAVO_SOURCE_DIR) + "/" + file);
  EXPECT_TRUE(f) << file;
  std::vector<std::string> r;
  for (std::string s; std::getline(f, s);) r.push_back(s);
  return r;
}

// The README's table under the header "| terminal key | acts as |".
Elenco dal_readme() {
  const std::vector<std::string> r = righe("README.md");
  Elenco e;
  const std::regex riga(R"(\| *([^ |]+) *\| *`?([^ `|]+)`? *\|)");
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] != "| terminal key | acts as |") continue;
    for (std::size_t j = i + 2; j < r.size() && r[j].starts_with("|"); ++j) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(r[j], m, riga)) << r[j];
      if (!m.empty()) e.insert({m[1], m[2]});
    }
  }
  return e;
}

// The man page's ".B key" and "acts as \fBmenu key\fR." pairs in its subsection on these keys.
Elenco dalla_pagina() {
  const std::vector<std::string> r = righe("man/tavo.1");
  Elenco e;
  const std::regex tasto(R"(\.B (.+))"), effetto(R"(acts as \\fB(.+)\\fR\.)");
  bool dentro = false;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i].starts_with(".SH") || r[i].starts_with(".SS"))
      dentro = r[i] == ".SS \"Terminal keys that act as menu keys\"";
    std::smatch t, m;
    if (dentro && i + 1 < r.size() && std::regex_match(r[i], t, tasto) &&
        std::regex_match(r[i + 1], m, effetto))
      e.insert({t[1], m[1]});
  }
  return e;
}

TEST(ElencoTasti, TheTableHasTheKnownOnes) {
  const Elenco e = dalla_tabella();
  for (const auto& atteso : Elenco{{"F5", "?"}, {"Alt+N", "1"}, {"Alt+M", "2"}, {"Alt+]", "ESC"}})
    EXPECT_TRUE(e.count(atteso)) << atteso.first;
}

TEST(ElencoTasti, ReadmeAndManPageListEveryOne) {
  const Elenco e = dalla_tabella();
  EXPECT_EQ(dal_readme(), e);
  EXPECT_EQ(dalla_pagina(), e);
}

}  // namespace
