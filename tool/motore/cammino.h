// The walk of the external way: the records of the first list and the contents of the second,
// both in sorted order, side by side once; a record that no content begins with is missing.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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
  // The bits of numbers 64 k to 64 k + 63, the lowest first.
  std::size_t parole() const { return parole_.size(); }
  std::uint64_t parola(std::size_t k) const { return parole_.dati()[k]; }

 private:
  console::Spazio<std::uint64_t> parole_;
};

// The bytes of the records found missing, kept beside their bits while a budget allows, so
// that the answers need not read the first list again. The ranges of the walk keep theirs side
// by side, each in pieces of its own taken from the one budget.
class Testi {
 public:
  // memoria: the most bytes the pieces take; putting them in order takes up to 8 bytes more
  // for each record kept (every one takes 10 bytes at least).
  explicit Testi(std::size_t memoria);
  // Before the walk: the number of its ranges.
  void prepara(std::size_t parti);
  // Keeps the bytes and number of record x, of range parte; once the budget is spent, it keeps
  // none.
  void metti(std::size_t parte, const Elemento& x) {
    if (pieno_.load(std::memory_order_relaxed)) return;
    Cursore& c = cursori_[parte];
    const std::size_t serve = 9 + static_cast<std::size_t>(x.n);
    if (c.resto < serve && !nuovo_pezzo(c)) return;
    std::memcpy(c.p, &x.numero, 8);
    c.p[8] = static_cast<char>(x.n);
    std::memcpy(c.p + 9, x.s, static_cast<std::size_t>(x.n));
    c.p += serve;
    c.resto -= serve;
  }
  // After the walk: whether every record found missing was kept.
  bool tutti() const { return !pieno_; }
  // Then: f(s, n) for the bytes of every record kept, in the order of their numbers, which are
  // those that segnati holds.
  void in_ordine(const Segnati& segnati, const std::function<void(const char*, std::size_t)>& f);

 private:
  struct Pezzo {
    console::Spazio<char> dati;
    std::size_t usati = 0;
  };
  // Where a range writes: the end of what it wrote in its piece, and the room left there. A
  // cache line each, since the ranges write side by side.
  struct alignas(64) Cursore {
    char* p = nullptr;
    std::size_t resto = 0;
    std::size_t pezzo = SIZE_MAX;
  };
  // A fresh piece for c; false, and pieno_ set, when the budget is spent.
  bool nuovo_pezzo(Cursore& c);

  const std::size_t memoria_, pezzo_;
  std::mutex turno_;
  std::vector<Pezzo> pezzi_;
  std::vector<Cursore> cursori_;
  std::atomic<bool> pieno_{false};
};

// Every record of uno against the first content of due not less than it: only that one can
// begin with it. The missing ones go to m (a Mancanti or Segnati), closed at the end, and to
// testi as range parte when it is given.
template <class M>
void confronta_sorgenti(Sorgente& uno, Sorgente& due, M& m, Testi* testi = nullptr,
                        std::size_t parte = 0) {
  Elemento c, x;
  bool ha = due.prossimo(c);
  while (uno.prossimo(x)) {
    while (ha && precede(TipoCorsa::contenuti, c, x)) ha = due.prossimo(c);
    if (!(ha && inizia_con(c, x))) {
      m.metti(x.numero);
      if (testi) testi->metti(parte, x);
    }
  }
  m.chiudi();
}

// How the walk over runs on disk is set.
struct MisureCammino {
  std::size_t memoria;    // for its read buffers and missing numbers
  std::size_t buffer;     // the largest read buffer of a run
  std::size_t ventaglio;  // most runs merged at once
  unsigned fili;
  std::size_t file;  // most temporary files open at once, the two lists' own included
};

// The walk over the runs of uno (records) and due (contents), cut into ranges of records
// walked side by side: the missing numbers into segnati when it is given (and the records
// into testi, when that is given too), else one set for each range into mancanti.
void cammina(Pila& uno, Pila& due, const MisureCammino& m, Segnati* segnati, Testi* testi,
             std::vector<std::unique_ptr<Mancanti>>& mancanti);

}  // namespace tavo
