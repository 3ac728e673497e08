// Test support for the ways of comparing of tool/motore/: random byte names and the rule itself.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tavo::prova_liste {

using Lista = std::vector<std::string>;

// Bytes from a small alphabet, NUL and the high bytes included, so prefixes are common: short
// names most of the time, up to massimo now and then.
inline std::string parola(std::mt19937& caso, int minimo, int massimo) {
  static const char kAlfabeto[] = {'\0', 'a', 'b', '\x80', '\xFE'};
  const int n = caso() % 4 ? std::min(massimo, minimo + static_cast<int>(caso() % 4))
                           : minimo + static_cast<int>(caso() % (massimo - minimo + 1));
  std::string s;
  for (int k = 0; k < n; ++k) s.push_back(kAlfabeto[caso() % sizeof kAlfabeto]);
  return s;
}

// The rule itself: for every record, whether some content begins with it; liberi numbers
// past the records, never given, count as not found.
inline std::vector<bool> trovati(const Lista& uno, const Lista& due, std::size_t liberi = 0) {
  std::vector<bool> t;
  for (const std::string& x : uno) {
    bool trovato = false;
    for (const std::string& c : due) trovato = trovato || c.starts_with(x);
    t.push_back(trovato);
  }
  t.resize(uno.size() + liberi, false);
  return t;
}

// For every record, whether no content begins with it.
inline std::vector<bool> mancanti(const Lista& uno, const Lista& due) {
  std::vector<bool> m = trovati(uno, due);
  m.flip();
  return m;
}

}  // namespace tavo::prova_liste
