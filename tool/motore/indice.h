// Contents of a buffer found by their exact bytes: a hash table of their places.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/memory.h"
#include "tool/motore/ordina.h"

namespace tavo {

using console::Spazio;
using console::Vettore;

// A hash of the content of v, which lies at s (its keys give the first 16 bytes).
std::uint64_t impronta(const char* s, const Voce& v);

// The contents of one buffer by their bytes: an open-addressing table of where they lie.
class Indice {
 public:
  // Room for n contents of the buffer at base (contents of 1 to 255 bytes).
  Indice(const char* base, std::size_t n);
  // The table of the n contents of v, whose bytes lie at base: added on a few threads for many.
  Indice(const char* base, const Voce* v, std::size_t n);

  // Adds the content of lung bytes at base + inizio, whose hash is h, unless it holds the same
  // bytes already. Several threads may add at once; none may look up meanwhile.
  void metti(std::uint64_t h, std::uint32_t inizio, int lung);
  // Asks the memory for the place where h is looked up: trova(h) follows soon.
  void chiedi(std::uint64_t h) const { __builtin_prefetch(&posti_.dati()[h & maschera_]); }
  // True when the lung bytes at s, whose hash is h, are the whole of some content added.
  bool trova(std::uint64_t h, const char* s, int lung) const;

  // In three steps, each some lookups ahead of the next: chiedi(h); then candidato(h, lung),
  // the first entry that may hold the content (0 for none), whose bytes it asks for; then
  // conferma(entry, s, lung) says whether it holds the content. When it does not, trova is the
  // answer.
  std::uint64_t candidato(std::uint64_t h, int lung) const;
  bool conferma(std::uint64_t entry, const char* s, int lung) const {
    const char* c = base_ + (entry >> 32);
    for (int i = 0; i < lung; i += 8)
      if (chiave(c + i, lung - i) != chiave(s + i, lung - i)) return false;
    return true;
  }

 private:
  const char* base_;
  std::uint64_t maschera_;
  // Per place: 0 when free, else a content's offset in bits 32 to 63, 24 bits of its hash in
  // bits 8 to 31 and its length (never 0) in bits 0 to 7.
  Spazio<std::uint64_t> posti_;
};

}  // namespace tavo
