// The walk of the external way: the records of the first list and the contents of the second,
// both in sorted order, side by side once; a record that no content begins with is missing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/memory.h"
#include "tool/motore/corsa.h"
#include "tool/motore/fusione.h"

namespace tavo {

// The numbers of the records found missing, sorted: in memory while they fit, else in runs of
// a file of their own. Numbers are given in any order, then chiudi(), then contiene() for
// growing numbers.
class Mancanti {
 public:
  Mancanti(std::size_t posto, std::size_t buffer, std::size_t ventaglio, std::size_t aperte);
  void metti(std::uint64_t n) {
    if (quanti_ == numeri_.size()) trabocca();
    numeri_.dati()[quanti_++] = n;
  }
  void chiudi();
  // Whether n is among the numbers; each call's n not less than the last one's.
  bool contiene(std::uint64_t n);

 private:
  // The numbers in memory, sorted, to a run of their own.
  void trabocca();

  console::Spazio<std::uint64_t> numeri_;
  std::size_t quanti_ = 0, letti_ = 0;
  Pila pila_;
  std::size_t buffer_, aperte_;
  std::unique_ptr<Fusione> da_file_;
  Elemento testa_;
  bool ha_ = false;
};

// The records found missing as one bit each, by number: the walk's threads set them side by
// side, and the answers read them in any order. A list of numeri records takes numeri / 8
// bytes, against 8 a number in a Mancanti.
class Segnati {
 public:
  explicit Segnati(std::uint64_t numeri)
      : parole_(static_cast<std::size_t>((numeri + 63) / 64), true) {}
  // The bytes for numeri records.
  static std::uint64_t memoria_per(std::uint64_t numeri) { return (numeri + 63) / 64 * 8; }
  void metti(std::uint64_t n) {
    std::atomic_ref<std::uint64_t>(parole_.dati()[n >> 6])
        .fetch_or(std::uint64_t{1} << (n & 63), std::memory_order_relaxed);
  }
  void chiudi() {}
  bool contiene(std::uint64_t n) const { return parole_.dati()[n >> 6] >> (n & 63) & 1; }

 private:
  console::Spazio<std::uint64_t> parole_;
};

// Every record of uno against the first content of due not less than it: only that one can
// begin with it. The missing ones go to m (a Mancanti or Segnati), closed at the end.
template <class M>
void confronta_sorgenti(Sorgente& uno, Sorgente& due, M& m) {
  Elemento c, x;
  bool ha = due.prossimo(c);
  while (uno.prossimo(x)) {
    while (ha && precede(TipoCorsa::contenuti, c, x)) ha = due.prossimo(c);
    if (!(ha && inizia_con(c, x))) m.metti(x.numero);
  }
  m.chiudi();
}

// How the walk over runs on disk is set.
struct MisureCammino {
  std::size_t memoria;    // for its read buffers and missing numbers
  std::size_t buffer;     // the largest read buffer of a run
  std::size_t ventaglio;  // most runs merged at once
  unsigned fili;
};

// The walk over the runs of uno (records) and due (contents), cut into ranges of records
// walked side by side: the missing numbers into segnati when it is given, else one set for
// each range into mancanti.
void cammina(Pila& uno, Pila& due, const MisureCammino& m, Segnati* segnati,
             std::vector<std::unique_ptr<Mancanti>>& mancanti);

}  // namespace tavo
