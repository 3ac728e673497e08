// The walk of the external way: the records of the first list and the contents of the second,
// both in sorted order, side by side once; a record that no content begins with is missing.
#pragma once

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

// Every record of uno against the first content of due not less than it: only that one can
// begin with it. The missing ones go to m, closed at the end.
void confronta_sorgenti(Sorgente& uno, Sorgente& due, Mancanti& m);

// How the walk over runs on disk is set.
struct MisureCammino {
  std::size_t memoria;    // for its read buffers and missing numbers
  std::size_t buffer;     // the largest read buffer of a run
  std::size_t ventaglio;  // most runs merged at once
  unsigned fili;
};

// The walk over the runs of uno (records) and due (contents), cut into ranges of records
// walked side by side: one set of missing numbers for each range, into mancanti.
void cammina(Pila& uno, Pila& due, const MisureCammino& m,
             std::vector<std::unique_ptr<Mancanti>>& mancanti);

}  // namespace tavo
