// Record contents sorted by their bytes, through their first 16 bytes packed in two numbers.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tool/motore/regola.h"

namespace tavo {

// Most numbers a Voce can carry.
inline constexpr std::uint32_t kNumeri = std::uint32_t{1} << 24;

// One content of a buffer, as a sort and a search see it.
struct Voce {
  std::uint64_t chiave;       // bytes 0 to 7 of the content, big-endian, zero past its end
  std::uint64_t seconda;      // bytes 8 to 15, the same way
  std::uint32_t inizio;       // offset of the content in its buffer
  std::uint32_t lung_numero;  // the length of the content in bits 0 to 7, the caller's number above
  int lung() const { return static_cast<int>(lung_numero & 0xFF); }
  std::uint32_t numero() const { return lung_numero >> 8; }
};

// The first n bytes of a key: all of it from 8 on, nothing for 0 or less.
inline std::uint64_t maschera(long n) {
  if (n >= 8) return ~std::uint64_t{0};
  return n <= 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * n);
}

// The packed first bytes of the n bytes at s (reads 8 bytes; n may be 0 or less).
inline std::uint64_t chiave(const char* s, long n) {
  std::uint64_t k;
  std::memcpy(&k, s, sizeof k);
  if constexpr (std::endian::native == std::endian::little) k = __builtin_bswap64(k);
  return k & maschera(n);
}

// The Voce of the lung bytes at base + inizio (lung at most 255, numero below kNumeri).
inline Voce voce(const char* base, std::uint32_t inizio, int lung, std::uint32_t numero = 0) {
  assert(lung >= 0 && lung <= 0xFF && numero < kNumeri);
  const char* s = base + inizio;
  return {chiave(s, lung), lung > 8 ? chiave(s + 8, lung - 8) : 0, inizio,
          static_cast<std::uint32_t>(lung) | numero << 8};
}

// Compares the bytes from d on, for contents whose bytes before d compare equal, zero past the
// end counting as a byte.
int confronta_da(const char* ba, const Voce& a, const char* bb, const Voce& b, int d);

// Less than, equal to or greater than 0 as the content of a (in buffer ba) comes before, equals
// or comes after the content of b (in bb): bytes compared as unsigned, a prefix first.
inline int confronta(const char* ba, const Voce& a, const char* bb, const Voce& b) {
  if (a.chiave != b.chiave) return a.chiave < b.chiave ? -1 : 1;
  if (a.seconda != b.seconda) return a.seconda < b.seconda ? -1 : 1;
  if (a.lung() <= 16 || b.lung() <= 16) return a.lung() - b.lung();
  return confronta_da(ba, a, bb, b, 16);
}

// True when the content of a begins with the content of b: the match rule (regola.h), its
// bytes compared by the keys, b's zero past its end and a's cut the same way.
inline bool inizia(const char* ba, const Voce& a, const char* bb, const Voce& b) {
  const int lb = b.lung();
  return corrisponde_da_contenuto(lb, a.lung(), [&] {
    if (lb <= 8) return (a.chiave & maschera(lb)) == b.chiave;
    if (a.chiave != b.chiave) return false;
    if (lb <= 16) return (a.seconda & maschera(lb - 8)) == b.seconda;
    if (a.seconda != b.seconda) return false;
    for (int i = 16; i < lb; i += 8)
      if (chiave(ba + a.inizio + i, lb - i) != chiave(bb + b.inizio + i, lb - i)) return false;
    return true;
  });
}

// The order of ordina_chiavi, in which the held contents are searched: by the first 16 bytes
// (chiave, then seconda), then by length. prima16 compares the 16 bytes alone, of Voci or of
// anything that keeps them as two keys.
inline constexpr auto prima16 = [](const auto& a, const auto& b) {
  return a.chiave != b.chiave ? a.chiave < b.chiave : a.seconda < b.seconda;
};
inline constexpr auto prima16_lung = [](const Voce& a, const Voce& b) {
  if (a.chiave != b.chiave) return a.chiave < b.chiave;
  return a.seconda != b.seconda ? a.seconda < b.seconda : a.lung() < b.lung();
};

// Sorts v[0..n) by content (as confronta orders them), all contents in base, in place.
void ordina(Voce* v, std::size_t n, const char* base);

// Sorts v[0..n), whose contents agree on their first d bytes, by content as ordina does; chiave
// and seconda hold bytes d to d + 15 on entry, and again on return.
void ordina_da(Voce* v, std::size_t n, const char* base, int d);

// Keys moved on past the first bytes that a set of contents all share, so that sorts and cuts
// by keys tell apart contents with long prefixes in common (the paths of a tree), and back.
struct Salto {
  int d = 0;  // where the keys start: 0, 8, or the bytes all share when 16 or more
  std::uint64_t chiave = 0, seconda = 0;  // the keys at 0 of the first content
};

// Sets the keys of v[0..n) to the bytes from the Salto it gives on, when that is not 0; else
// leaves them as they are. Reads no key.
Salto salta_comune(Voce* v, std::size_t n, const char* base);

// Puts the keys of v[0..n), at s.d (as salta_comune or ordina_da leave them), back at 0, reading
// no content: the bytes before s.d are those of the first content.
void rimetti(Voce* v, std::size_t n, const Salto& s);

// When the contents of v[0..n) all share their first 16 bytes or more: sorts them by content
// on a few threads and gives true. Else false, v as it was.
bool ordina_comuni_insieme(Voce* v, std::size_t n, const char* base);

// Sorts v[0..n) by prima16_lung: contents that agree on their first 16 bytes and length stay
// in no given order. Reads no content.
void ordina_chiavi(Voce* v, std::size_t n);

// The same as ordina_chiavi, on a few threads for a large n. poi, when given, is called on
// each part of v as soon as it is sorted, on the thread that sorted it: the parts cover v in
// order, and Voci with equal chiave are never in two of them.
void ordina_chiavi_insieme(Voce* v, std::size_t n,
                           const std::function<void(Voce*, std::size_t)>& poi = {});

// Sorts v[0..n), whose contents agree on their first 16 bytes (equal chiave and seconda), by
// content.
void ordina_pari(Voce* v, std::size_t n, const char* base);

// A part of an array cut by dividi: its Voci come after those of every part before it in any
// order that ordina or ordina_chiavi gives, so each part can be sorted on its own.
struct Tratto {
  Voce* da;
  Voce* a;
  std::size_t quanti() const { return static_cast<std::size_t>(a - da); }
};

// Cuts v[0..n) in place, by the leading bytes of their keys, into parts in order, each of at
// most massimo Voci unless its keys cannot tell its Voci apart.
std::vector<Tratto> dividi(Voce* v, std::size_t n, std::size_t massimo);

}  // namespace tavo
