// The comparison as its rules read, written apart from the tool: "dir2.txt" read again for
// every record of "dir.txt", one character at a time. The tests compare every way the tool runs
// with it.
#pragma once

#include <cstdint>
#include <string>

namespace riferimento {

// What a comparison leaves: "dir3.txt", "tavo.log" (choice '2') and the overflow diagnostics,
// with the degree sign as the byte 0xF8.
struct Uscite {
  std::string dir3;
  std::string log;
  std::string diagnostiche;
};

// Compares the lists whose files hold dir and dir2 as tavo does with scelta ('1' or '2').
Uscite confronta(char scelta, const std::string& dir, const std::string& dir2);

// n pseudo-random bytes (splitmix64): the same for the same seed on every machine.
std::string casuali(std::uint64_t seme, std::uint64_t n);

}  // namespace riferimento
