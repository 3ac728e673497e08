// A to Z lowercased sixteen bytes at once, as every record is cut: for the cutters that work
// on SSE2 words (leggiriga.cpp, flusso_registro.cpp).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace tavo {

// The 16 bytes of w with A to Z lowercased; every other byte stays.
inline __m128i minuscole16(__m128i w) {
  const __m128i prima_a = _mm_set1_epi8(static_cast<char>('A' - 1 - 128));
  const __m128i dopo_z = _mm_set1_epi8(static_cast<char>('Z' + 1 - 128));
  const __m128i x = _mm_xor_si128(w, _mm_set1_epi8(static_cast<char>(-128)));
  const __m128i grande = _mm_and_si128(_mm_cmpgt_epi8(x, prima_a), _mm_cmpgt_epi8(dopo_z, x));
  return _mm_add_epi8(w, _mm_and_si128(grande, _mm_set1_epi8(32)));
}

}  // namespace tavo
#endif
