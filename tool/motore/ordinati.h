// The held second list's contents sorted by their first 16 bytes and length, grouped and
// sampled, and searched for the records of "dir.txt" that some content begins with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/memory.h"
#include "tool/motore/ordina.h"

namespace tavo {

// The first 16 bytes of a content as its two keys, which prima16 orders.
struct Chiavi {
  std::uint64_t chiave, seconda;
};

// A record of "dir.txt" to search for, and where its answer goes.
struct Cercato {
  const Voce* x;
  unsigned char* trovato;
};

class Ordinati {
 public:
  // Sorts the n contents of v, whose bytes lie at base, in place by prima16_lung, then groups
  // and samples them, each group marked in the numero of its first Voce (all 0 before); v and
  // base must outlive it.
  Ordinati(Voce* v, std::size_t n, const char* base);

  std::size_t size() const { return n_; }
  // The first 16 bytes of the content at place i of the order.
  Chiavi chiavi(std::size_t i) const { return {v_[i].chiave, v_[i].seconda}; }

  // Sets *trovato of each of the n records of fila, which come sorted by content (ordina), their
  // bytes at base, to whether some held content begins with it.
  void trova(const char* base, const Cercato* fila, std::size_t n) const;

 private:
  class Ricerca;
  std::size_t vicino(const Voce& x) const;

  Voce* v_;
  std::size_t n_;
  const char* base_;
  // The first 16 bytes of every kOgni-th content, in their sorted order.
  console::Vettore<Chiavi> campioni_;
};

}  // namespace tavo
