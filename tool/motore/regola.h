// The match rule of a record of the first list against a record of the second.
#pragma once

#include <cstring>

#include "tool/motore/leggiriga.h"

namespace tavo {

// The character at position q of a record buffer that holds r (q at most r.p). Past r.p a
// buffer holds what earlier records left there; the rule never looks there (see below).
inline unsigned char in_posizione(const Record& r, int q) {
  return q < r.p ? static_cast<unsigned char>(r.testo[q]) : r.ultimo;
}

// The rule as the tool defines it: uguali counts the positions q from 0 to lung1 - 1 at which
// the two buffers agree, position 0 always examined; the records match when uguali is lung1.
// The ways of comparing never run it: they use the two shortcuts below, which give the same
// answer, and this file alone decides how a record of the first list is answered.
//
// Why the shortcuts hold:
// - lung1 >= 1: riga1 holds no terminator at 0 .. lung1 - 1. A second record whose content is
//   shorter has its terminator inside those positions, where it differs from riga1, so stale
//   bytes past it never count; a cut record has 100 characters, more than the 99 at most
//   compared. So the records match exactly when the second content begins with the first:
//   corrisponde_da_contenuto.
// - lung1 == 0: only position 0 is compared and uguali must stay 0: a match when the first
//   characters differ: corrisponde_vuoto. An empty line ('\n' at 0) matches every record but
//   one that begins with a newline, and no record does (a newline ends it at once, and the last
//   record of a list ends with the end mark): an empty line is always found. The end-only
//   record (the end mark at 0) matches every record that does not begin with the end mark;
//   only the end-only record of the second list does, and it is always its last, so it is
//   found unless the second list yields nothing but its own end-only record: Vuoti.

// The rule for lung1 >= 1 on contents: the second content, n2 bytes, is at least as long as the
// first, and its first lung1 bytes are the first's, which primi_uguali() says (asked only when
// the lengths allow). Every way of comparing answers through this function, each comparing the
// bytes its own way (by keys, a hash, a common prefix), so that the rule is written here alone.
template <class Uguali>
constexpr bool corrisponde_da_contenuto(int lung1, int n2, Uguali&& primi_uguali) {
  return n2 >= lung1 && primi_uguali();
}

// The same on the bytes: the n2 bytes at s2 begin with the lung1 bytes at s1.
inline bool corrisponde_da_contenuto(const char* s1, int lung1, const char* s2, int n2) {
  return corrisponde_da_contenuto(
      lung1, n2, [&] { return std::memcmp(s1, s2, static_cast<std::size_t>(lung1)) == 0; });
}

// The character at position 0 of a record.
inline unsigned char primo_carattere(const Record& r) { return in_posizione(r, 0); }

// The rule for lung1 == 0 against one record of the second list: ultimo1 is the first record's
// terminator, primo2 the first character of the second (primo_carattere).
inline bool corrisponde_vuoto(unsigned char ultimo1, unsigned char primo2) {
  return ultimo1 != primo2;
}

// The rule on two records: whether r1 of the first list matches r2 of the second.
inline bool corrisponde(const Record& r1, const Record& r2) {
  return r1.p == 0 ? corrisponde_vuoto(r1.ultimo, primo_carattere(r2))
                   : corrisponde_da_contenuto(r1.testo, r1.p, r2.testo, r2.contenuto());
}

// The rule for lung1 == 0 against a whole second list: given every record of that list (vedi),
// whether a record of the first list with no content is found (trovato).
class Vuoti {
 public:
  void vedi(const Record& r2) { contenuto_ |= r2.p > 0 || r2.ultimo != kFine; }
  // What another part of the same list saw.
  void unisci(const Vuoti& altra) { contenuto_ |= altra.contenuto_; }
  bool trovato(unsigned char ultimo1) const { return ultimo1 == '\n' || contenuto_; }
  // Whether r1, a record of the first list, is found before any way looks at it: an empty one
  // that the rule finds. The others are left to the ways.
  bool deciso(const Record& r1) const { return r1.p == 0 && trovato(r1.ultimo); }

 private:
  bool contenuto_ = false;  // some record other than an end-only one was seen
};

}  // namespace tavo
