// What the driver of the pass hands to a way of comparing: a block of records of "dir.txt".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/memory.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/ordina.h"
#include "tool/motore/uscita.h"

namespace tavo {

// Most records of "dir.txt" answered together (their numbers fit a Voce).
inline constexpr std::size_t kRighePerVolta = std::size_t{1} << 18;
static_assert(kRighePerVolta <= kNumeri);
// Memory that each record of a block takes beside its bytes: its Voce, its last character,
// its answer, and room for a way of comparing to sort it and set it aside.
inline constexpr std::size_t kCostoRiga1 = 3 * sizeof(Voce) + 2;

// The records of one block of "dir.txt", in order.
struct Blocco {
  char* base = nullptr;            // where their bytes lie, with kMargine bytes after the last
  Vettore<Voce> righe;             // numero: the place in the block; lung(): p, that is lung1
  Vettore<unsigned char> ultimi;   // the character at p of each
  Vettore<unsigned char> trovati;  // whether each was found
  std::uint64_t primo = 0;         // the number of the first in the whole list
  Vettore<Voce> scarto;            // room for the way that answers it, in rispondi_parte

  std::size_t size() const { return righe.size(); }
  // Empty, for records whose bytes lie at b, with room for about n of them.
  void riparti(char* b, std::size_t n) {
    base = b;
    righe.clear();
    ultimi.clear();
    trovati.clear();
    righe.reserve(n);
    ultimi.reserve(n);
    trovati.reserve(n);
  }
  // Adds r, already found when trovato.
  void aggiungi(const Record& r, bool trovato) {
    righe.push_back(voce(base, static_cast<std::uint32_t>(r.testo - base), r.p,
                         static_cast<std::uint32_t>(size())));
    ultimi.push_back(r.ultimo);
    trovati.push_back(trovato);
  }
  Record record(std::size_t i) const {
    return {base + righe[i].inizio, righe[i].lung(), ultimi[i]};
  }
};

// A way of comparing the records of "dir.txt" with the second list.
class Metodo {
 public:
  virtual ~Metodo() = default;
  // Answers the records of b whose lung1 is at least 1, all at once (sets trovati); those of
  // length 0 come decided.
  virtual void rispondi(Blocco& b) { (void)b; }
  // Whether rispondi_parte answers: a way that needs no record, and answers blocks in any
  // order.
  virtual bool a_parti() const { return false; }
  // rispondi on the calling thread alone, while other threads answer other parts of the same
  // stretch of "dir.txt", each part a Blocco of its own (primo still the number of its first
  // record in the whole list).
  virtual void rispondi_parte(Blocco& b) const { (void)b; }
  // After rispondi_parte for every part of a stretch (their bytes at one base): what those
  // calls left to answer with all the parts' records together, on fili threads.
  virtual void rispondi_parti(const std::vector<Blocco*>& parti, unsigned fili) const {
    (void)parti, (void)fili;
  }
  // The second list's part in record i, after that of record i - 1: its log pairs and the
  // diagnostics of a second list read again; may decide b.trovati[i].
  virtual void record(Blocco& b, std::size_t i, Scrittura& out) { (void)b, (void)i, (void)out; }
  // Instead of record for every record of b: answers b and writes its whole log (the pairs of
  // each record, and the line end after each one not found), telling avanza now and then how
  // many records are done; gives how many records have their log written whole (all of them
  // unless a write failed). Nothing when the way writes its log through record.
  virtual std::optional<std::size_t> registra(Blocco& b, Scrittura& out,
                                              const std::function<void(std::size_t)>& avanza) {
    (void)b, (void)out, (void)avanza;
    return std::nullopt;
  }
};

}  // namespace tavo
