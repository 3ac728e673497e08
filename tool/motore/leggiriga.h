// The list records: one line of a list read into a record buffer of 100 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory.h"
#include "console/textfile.h"

namespace tavo {

using console::Spazio;
using console::Vettore;

// Size of a record buffer (riga1, riga2).
inline constexpr int kRiga = 100;
// The end mark, stored where a list ends (a 0xFF byte in a list reads the same).
inline constexpr unsigned char kFine = 0xFF;
// Bytes that may be read past the end of a content (keys are read in words, contents copied in
// pieces of 32): every buffer of records or contents has this many more after its last byte.
inline constexpr std::size_t kMargine = 32;

// Opens a list for reading and skips a UTF-8 byte order mark at its very start; false when it
// cannot be opened (missing, a directory, unreadable).
bool apri_elenco(console::TextReader& elenco, const char* nome);
// Reads an open list again from its start, as apri_elenco left it; false when it cannot (a
// pipe, a device, a read error).
bool riapri_elenco(console::TextReader& elenco);
// Whether an open list is still the file it was when opened (console::FileId): a list read
// more than once must be, or the answers of one read would not belong to the other.
bool stesso_file(const console::TextReader& elenco);

// One record of a list as read: p, the position of its last character, and that character.
struct Record {
  char* testo;           // positions 0 to p; an end mark at p is not always in memory
  int p;                 // position of the last character
  unsigned char ultimo;  // the character at p as read: newline, end mark or the 100th of a cut
  // Characters before the terminator, or all 100 of a cut record.
  int contenuto() const { return ultimo == '\n' || ultimo == kFine ? p : kRiga; }
};

// Reads one record of list quale (1 or 2) into riga, one character at a time: stops after a
// newline, the end mark or the 100th character; sends the overflow diagnostic to
// con.diagnostic() when the 100th is stored; then lowercases A to Z in positions 0 to p, up to
// the first NUL. Positions after p keep what they held.
Record leggiriga(console::Console& con, console::TextReader& elenco, char (&riga)[kRiga],
                 int quale);

// The overflow diagnostic of list quale for c, the 100th character stored (as read).
std::string sforamento(int quale, unsigned char c);
// Whether r fills its buffer to the 99th position, which gives it an overflow diagnostic: a
// cut record, or a line of exactly 99 characters.
inline bool sforato(const Record& r) { return r.p == kRiga - 1; }

// Cuts the record that starts at testo, with n bytes of the list from there and no end mark
// among them; fine says that the list ends after them. Lowercases the record in place; reads
// and rewrites up to 7 bytes past the n. Gives false when n bytes are too few to tell where the
// record ends (the bytes are then perhaps lowercased already, as the record will be).
bool taglia(char* testo, std::size_t n, bool fine, Record& r);

// The same as taglia in turn on the records that start at testo, as long as each ends with a
// newline within the n bytes and holds no NUL and at most kRiga - 1 characters: cuts at most
// quanti of them, lowercased in place, and gives how many, fini[i] the offset of the newline of
// the i-th. Gives 0 when the first is not such a record (taglia cuts that one). Reads and
// writes no byte past the n, so threads can cut the bytes on either side at once.
std::size_t taglia_molti(char* testo, std::size_t n, std::uint32_t* fini, std::size_t quanti);

// The bytes from the start of r, which does not end the list, to the start of the next record.
inline std::size_t fino_al_prossimo(const Record& r) {
  return r.ultimo == '\n' ? static_cast<std::size_t>(r.p) + 1 : kRiga;
}

// Cuts in turn the records that start at testo + da and on, as taglia(testo + pos, n - pos,
// fine, r) would one after another: the short whole lines within the first molti bytes (at
// most n) many at once, the others one by one. Gives each to fai(pos, r), pos the offset of
// its start, which says whether to go on; stops also after the record that ends the list, and
// where taglia cannot tell where a record ends.
template <class F>
void taglia_in_fila(char* testo, std::size_t da, std::size_t molti, std::size_t n, bool fine,
                    F&& fai) {
  std::uint32_t fini[128];
  for (std::size_t pos = da;;) {
    const std::size_t base = pos;
    const std::size_t k = taglia_molti(testo + base, molti - base, fini, std::size(fini));
    for (std::size_t i = 0; i < k; ++i) {
      const std::size_t inizio = pos;
      pos = base + fini[i] + 1;
      if (!fai(inizio, Record{testo + inizio, static_cast<int>(pos - 1 - inizio), '\n'})) return;
    }
    if (k > 0) continue;
    Record r;
    if (!taglia(testo + pos, n - pos, fine, r) || !fai(pos, r) || r.ultimo == kFine) return;
    pos += fino_al_prossimo(r);
  }
}

// At least as many as the records in n bytes of a list (with no end mark among them).
std::size_t stima_righe(const char* s, std::size_t n);
// The same for each of pezzi pieces of the n bytes, on a few threads: piece k starts at
// n / pezzi * k, the last ends at n. A piece may count one record more than it holds, so the
// sum for pieces in a row is at least the records in their bytes.
std::vector<std::size_t> stima_righe_a_pezzi(const char* s, std::size_t n, std::size_t pezzi);

// Reads a list in large blocks and gives its records, the same as leggiriga in turn would,
// without copying them. A list ends at its first 0xFF byte, as leggiriga reads it.
class Lettore {
 public:
  // Where the bytes of a list come from, as TextReader::read gives them: up to n into out, 0
  // at the end.
  using Fonte = std::function<std::size_t(char* out, std::size_t n)>;

  // blocco: bytes read per block (at least 1).
  Lettore(console::TextReader& elenco, std::size_t blocco);
  // Reads into memoria, in blocks as large as it allows; memoria holds at least
  // memoria(elenco, 1).size() bytes.
  Lettore(console::TextReader& elenco, Spazio<char> memoria);
  Lettore(Fonte fonte, Spazio<char> memoria);
  // The memory that the first constructor takes, on small pages: a list is read straight
  // through (console/memory.h).
  static Spazio<char> memoria(const console::TextReader& elenco, std::size_t blocco);
  // The memory for blocks of blocco bytes of a list of unknown size.
  static Spazio<char> memoria(std::size_t blocco);

  // The next record whose bytes are all in memory; false when those are used up (call
  // ricarica) or after the record that ended the list.
  bool prossima(Record& r);
  // Drops the records given so far (their bytes are reused), keeps the unread rest and reads
  // the next block; false when the list has no record left.
  bool ricarica();
  // At least as many as the records that the bytes in memory hold.
  std::size_t stima() const;
  // Where the records given since the last ricarica lie; a few spare bytes follow the last.
  const char* dati() const { return dati_.dati(); }

  // For a caller that cuts the records itself (taglia), on several threads: the bytes in memory
  // not given yet (none after the record that ended the list), whether the list ends after
  // them, then how many of them it cut, and whether the last record it cut ended the list.
  char* da_tagliare() { return dati_.dati() + pos_; }
  std::size_t quanti() const { return finita_ ? 0 : len_ - pos_; }
  bool fine() const { return fine_; }
  void consuma(std::size_t n, bool finita) {
    pos_ += n;
    finita_ = finita;
    coda_ = tagliate_ = 0;
  }

 private:
  // Records cut ahead by taglia_molti, from base_ on: the newlines of tagliate_ of them,
  // coda_ of them given.
  static constexpr std::size_t kCoda = 128;
  std::uint32_t fini_[kCoda];
  std::size_t base_ = 0, coda_ = 0, tagliate_ = 0;

  Fonte fonte_;
  std::size_t capienza_;
  Spazio<char> dati_;  // capienza_ bytes, then a margin for reads in words
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool fine_ = false;    // no bytes of the list after dati_[len_ - 1]
  bool finita_ = false;  // the last record was given
};

}  // namespace tavo
