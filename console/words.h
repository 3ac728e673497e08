// Eight bytes at a time: the word tricks that the list readers scan with.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace console {

// Whether the word tricks apply: they number bytes from the low end of a word.
inline constexpr bool kWordScan = std::endian::native == std::endian::little;
inline constexpr std::uint64_t kByteOnes = 0x0101010101010101;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080;

// The eight bytes at s as one word.
inline std::uint64_t load_word(const char* s) {
  std::uint64_t w;
  std::memcpy(&w, s, sizeof w);
  return w;
}

// The high bit of every zero byte of w (and perhaps of bytes above the first one): the lowest
// bit set marks the first zero byte.
inline std::uint64_t zero_bytes(std::uint64_t w) { return (w - kByteOnes) & ~w & kByteHighs; }

// The bytes of w equal to c, marked as zero_bytes marks them.
inline std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  return zero_bytes(w ^ (kByteOnes * c));
}

// The bytes of w equal to c, each marked by its high bit; no other byte is marked.
inline std::uint64_t bytes_equal_exact(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kByteOnes * c);
  return ~(((x & ~kByteHighs) + ~kByteHighs) | x) & kByteHighs;
}

// The position in its word of the first byte that m marks (m not 0).
inline std::size_t first_marked(std::uint64_t m) {
  return static_cast<std::size_t>(std::countr_zero(m) >> 3);
}

}  // namespace console
