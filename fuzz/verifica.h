// Fuzz target support: a broken property prints what was expected and stops the run, so that
// libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// The bytes of s, the unprintable ones as \xNN.
inline std::string mostra(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// What the target is doing, shown with a broken property.
inline std::string& contesto() {
  static std::string c;
  return c;
}

// Stops the run when ok is false.
inline void verifica(bool ok, const char* cosa) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s %s\n", cosa, contesto().c_str());
  std::abort();
}

// Stops the run when the two texts differ, showing both.
inline void uguali(std::string_view atteso, std::string_view avuto, const char* cosa) {
  if (atteso == avuto) return;
  std::fprintf(stderr, "broken: %s %s\n  expected: %s\n  got:      %s\n", cosa, contesto().c_str(),
               mostra(atteso).c_str(), mostra(avuto).c_str());
  std::abort();
}

}  // namespace fuzz
