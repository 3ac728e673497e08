// The runs of the external way: what a run file holds, one element of a run as the merges see
// it, the sorted sources, and the reader and the writer of a run.
//
// A run is a sorted stretch of a temporary file. Its elements are contents of the second list
// ([n][bytes]), records of the first list ([n][bytes][numero], the number in 8 bytes) or the
// numbers of the records found missing ([numero]). Every passo() bytes or so a run keeps a
// sample, the element there and its offset, so that a reader can start near a given element.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "console/memory.h"
#include "tool/motore/copia.h"
#include "tool/motore/ordina.h"
#include "tool/motore/regola.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

// Longest content of the second list, and the most bytes one element takes in a run file.
inline constexpr int kContenuto = 100;
inline constexpr std::size_t kElementoMax = 1 + kContenuto + 8;

// Bytes past an element of a run that reading its keys may touch.
inline constexpr std::size_t kChiavi = 16;

// The least read buffer of a run, so that tiny budgets still make progress.
inline constexpr std::size_t kBufferMin = 512;

// Bytes of a run between two of its samples, at the least; and the most samples of a run, so
// that they stay few however large the lists.
inline constexpr std::uint64_t kPassoCampioni = 64 << 10;
inline constexpr std::uint64_t kCampioni = 256;

// The bytes between two samples of a run of lunghezza bytes.
inline std::uint64_t passo(std::uint64_t lunghezza) {
  return std::max(kPassoCampioni, lunghezza / kCampioni + 1);
}

// What the elements of a run are.
enum class TipoCorsa { contenuti, record, numeri };

// One element of a run as the merges see it; s stays valid until its source gives the next one.
struct Elemento {
  const char* s = nullptr;
  int n = 0;
  std::uint64_t numero = 0;
  // Its bytes 0 to 7 and 8 to 15, big-endian, zero past its end (as Voce's): most comparisons
  // of neighbouring contents are decided by them, without a load of their bytes.
  std::uint64_t chiave = 0;
  std::uint64_t seconda = 0;
};

// Sets the keys of e from the bytes at e.s, which may be read 16 bytes on whatever e.n is.
inline void chiavi_elemento(Elemento& e) {
  e.chiave = tavo::chiave(e.s, e.n);
  e.seconda = tavo::chiave(e.s + 8, e.n - 8);
}

// Bytes compared as unsigned from d on (a multiple of 8), for elements whose bytes before d
// compare equal, a prefix before its extensions. Eight bytes at a time, inline: the merges
// compare short contents, where a call costs more than the comparison. Reads no byte past
// either.
inline int confronta_elementi_da(const Elemento& a, const Elemento& b, int d) {
  const int n = std::min(a.n, b.n);
  int i = d;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.s + i, 8);
    std::memcpy(&y, b.s + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a.s[i]), y = static_cast<unsigned char>(b.s[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.n - b.n;
}

// Whether the bytes of c begin with those of x, both with their keys: the match rule
// (regola.h), the bytes compared by the keys, x's zero past its end and c's cut the same way.
inline bool inizia_con(const Elemento& c, const Elemento& x) {
  return corrisponde_da_contenuto(x.n, c.n, [&] {
    if (x.n <= 8) return (c.chiave & maschera(x.n)) == x.chiave;
    if (c.chiave != x.chiave) return false;
    if (x.n <= 16) return (c.seconda & maschera(x.n - 8)) == x.seconda;
    return c.seconda == x.seconda &&
           std::memcmp(c.s + 16, x.s + 16, static_cast<std::size_t>(x.n - 16)) == 0;
  });
}

// The order of the runs of kind t: numbers by value, the others by their bytes, their keys
// first (set by the sources of runs). Equal keys and a length of 16 or less: the zeros past
// its end are the other's bytes there, or the other's zeros, so the shorter comes first.
inline bool precede(TipoCorsa t, const Elemento& a, const Elemento& b) {
  if (t == TipoCorsa::numeri) return a.numero < b.numero;
  if (a.chiave != b.chiave) return a.chiave < b.chiave;
  if (a.seconda != b.seconda) return a.seconda < b.seconda;
  if (a.n <= 16 || b.n <= 16) return a.n < b.n;
  return confronta_elementi_da(a, b, 16) < 0;
}

// Reads the element at q of a run of kind t into e; gives its bytes. Reads up to kChiavi bytes
// past the element.
inline std::size_t leggi_elemento(TipoCorsa t, const char* q, Elemento& e) {
  if (t == TipoCorsa::numeri) {
    std::memcpy(&e.numero, q, 8);
    return 8;
  }
  e.n = static_cast<unsigned char>(q[0]);
  e.s = q + 1;
  chiavi_elemento(e);
  if (t == TipoCorsa::contenuti) return 1 + static_cast<std::size_t>(e.n);
  std::memcpy(&e.numero, e.s + e.n, 8);
  return 9 + static_cast<std::size_t>(e.n);
}

// A run gathered in memory holds Voci whose number is 1 for a record of the first list (its
// bytes followed by its number) and 0 for a content of the second.
inline bool del_primo(const Voce& v) { return v.numero() != 0; }

// The bytes a gathered Voce takes in a run file.
inline std::uint64_t in_corsa(const Voce& v) {
  return 1u + static_cast<unsigned>(v.lung()) + (del_primo(v) ? 8u : 0u);
}

// A source of elements in sorted order.
class Sorgente {
 public:
  virtual ~Sorgente() = default;
  // The next element into e; false at the end.
  virtual bool prossimo(Elemento& e) = 0;
};

// Sorted Voci still in memory, over the bytes at base, as a source: the numero of each
// element is numero(v, element) of its Voce v.
template <class Numero>
class VociInMemoria : public Sorgente {
 public:
  VociInMemoria(const char* base, const Voce* da, const Voce* a, Numero numero = {})
      : base_(base), p_(da), fine_(a), numero_(numero) {}
  bool prossimo(Elemento& e) override {
    if (p_ == fine_) return false;
    e = {base_ + p_->inizio, p_->lung(), 0, p_->chiave, p_->seconda};
    e.numero = numero_(*p_, e);
    ++p_;
    return true;
  }

 private:
  const char* base_;
  const Voce* p_;
  const Voce* fine_;
  Numero numero_;
};

// The numero of an element of a gathered run: a record of the first list has its number after
// its bytes.
struct NumeroRaccolto {
  std::uint64_t operator()(const Voce& v, const Elemento& e) const {
    std::uint64_t n = 0;
    if (del_primo(v)) std::memcpy(&n, e.s + e.n, 8);
    return n;
  }
};

// A sorted run that never left memory: Voci of one list over the bytes at base.
using CorsaInMemoria = VociInMemoria<NumeroRaccolto>;

// An element of a run and where it begins: where a reader of the elements from a given one on
// starts.
struct Campione {
  std::uint64_t pos;
  std::string s;
};

// Where one run lies in its file.
struct Corsa {
  std::uint64_t da, a;
  int livello;  // how many merges made it
  std::vector<Campione> campioni;
  int file = 0;  // which of its pile's files
};

// The elements of a run of a file not less than da and less than fino (either may be absent),
// read through a buffer of its own.
class LettoreCorsa : public Sorgente {
 public:
  LettoreCorsa(const Temporaneo& f, const Corsa& c, TipoCorsa t, std::size_t buffer,
               const std::string* da = nullptr, const std::string* fino = nullptr);
  bool prossimo(Elemento& e) override;

 private:
  void ricarica();

  // A bound of the range read, with its keys: its bytes copied where they can be read 16 on.
  struct Limite {
    explicit Limite(const std::string* s);
    bool c = false;
    char bytes[kContenuto + kChiavi] = {};
    Elemento e;
  };

  const Temporaneo& f_;
  TipoCorsa tipo_;
  console::Spazio<char> buf_;
  std::size_t pos_ = 0, lim_ = 0;
  std::uint64_t letto_, fine_;
  Limite da_, fino_;
};

// Writes the bytes of one part of a run at their place in a run file, through a buffer of its
// own. The parts' writers take turns through uno: writes to one file wait for each other in the
// kernel anyway, and there they spin on the file's lock instead of sleeping.
class ScrittoreCorsa {
 public:
  ScrittoreCorsa(const Temporaneo& f, std::uint64_t da, std::size_t buffer, std::mutex& uno)
      : f_(f), pos_(da), buf_(std::max<std::size_t>(buffer, 2 * kElementoMax)), uno_(uno) {}
  void scrivi(const void* p, std::size_t n) {
    if (n > buf_.size() - usati_) scarica();
    std::memcpy(buf_.dati() + usati_, p, n);
    usati_ += n;
  }
  // One element: its length n, then k bytes from s (its content, a record's number after it),
  // copied in fixed pieces: up to 31 bytes past them are read from s.
  void scrivi_elemento(unsigned char n, const char* s, std::size_t k) {
    if (1 + k + 31 > buf_.size() - usati_) scarica();
    char* o = buf_.dati() + usati_;
    *o = static_cast<char>(n);
    usati_ = static_cast<std::size_t>(copia(o + 1, s, k) - buf_.dati());
  }
  // Writes out what the buffer holds.
  void scarica() {
    {
      const std::lock_guard<std::mutex> g(uno_);
      f_.scrivi_a(buf_.dati(), usati_, pos_);
    }
    pos_ += usati_;
    usati_ = 0;
  }

 private:
  const Temporaneo& f_;
  std::uint64_t pos_;
  console::Spazio<char> buf_;
  std::size_t usati_ = 0;
  std::mutex& uno_;
};

}  // namespace tavo
