// The common prefix of two contents: where sorts, cuts and merges of names that share long
// prefixes (the paths of a tree) start comparing.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavo {

// How many bytes the na bytes at a and the nb bytes at b share from their start. Reads no byte
// past either.
inline int prefisso_comune(const char* a, int na, const char* b, int nb) {
  const int n = std::min(na, nb);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const std::uint64_t d = x ^ y;
      // The first byte in memory that differs.
      return i + (std::endian::native == std::endian::little ? std::countr_zero(d)
                                                             : std::countl_zero(d)) /
                     8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace tavo
