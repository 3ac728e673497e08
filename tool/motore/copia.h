// A copy of a short content in fixed pieces, for buffers with room past their ends.
#pragma once

#include <cstddef>
#include <cstring>

namespace tavo {

// Copies n bytes in pieces of 16: up to 31 more bytes are read from s and written to o.
inline char* copia(char* o, const char* s, std::size_t n) {
  // Most names take one fixed copy of 32 bytes.
  std::memcpy(o, s, 32);
  for (std::size_t i = 32; i < n; i += 16) std::memcpy(o + i, s + i, 16);
  return o + n;
}

}  // namespace tavo
