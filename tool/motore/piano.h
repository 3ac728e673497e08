// The plan of a pass: made before any list is read, from the lists' sizes, the memory budget
// and the processors; it says how the two lists are compared and how the budget is split.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tool/motore/limiti.h"

namespace tavo {

// The budget, one field per use. Every field is within memoria, and so is their sum.
struct Bilancio {
  std::size_t memoria = 0;  // the whole budget
  // Bytes of "dir.txt" read at once: an eighth of what the budget has past 1 MiB (64 KiB at
  // the least), at most Limiti::blocco (8 MiB), past which larger reads gain nothing.
  std::size_t blocco1 = 0;
  // Records of "dir.txt" answered together: their arrays take another eighth.
  std::size_t righe1 = 0;
  // The first list's blocks and their records' arrays together.
  std::size_t primo = 0;
  // The output blocks of "dir3.txt" and "tavo.log", the diagnostics held for repeating, and
  // diagnostiche1.
  std::size_t uscite = 0;
  // Of uscite: the block of "dir3.txt" (blocco_risultato), and the diagnostics of the second
  // list repeated for every record that the ways not holding it keep in memory (the rest goes
  // to a temporary file).
  std::size_t risultato = 0;
  std::size_t ripetute = 0;
  // The diagnostics of "dir.txt" that its first read keeps, so that the answers can be written
  // without a second read: a sixty-fourth of the budget, at most 1 MiB (some 50,000 long lines).
  std::size_t diagnostiche1 = 0;
  // File buffers of the lists and what the rest of the process takes: 4 MiB, at most an
  // eighth of what the budget has past 1 MiB.
  std::size_t altro = 0;
  // Blocks in which the second list is read when it is not held: small, so that reading it
  // again for every record fits any budget.
  std::size_t blocco2 = 0;
  // What is left: for the held second list, or for the way that does not hold it (the held
  // list is gone before that way starts).
  std::size_t resto = 0;

  // Of resto, what answering "dir.txt" by parts on several threads takes beside the way's
  // own memory (the held list, or the first list held): the next block read ahead, and the
  // lines that the parts write out.
  std::size_t parti = 0;
  // Of resto less parti, what the external way takes: no more than kTettoEsterno (piano.cpp).
  std::size_t esterno = 0;
  // Of resto less parti, with choice '2': what the log made from the second list read again
  // for every record takes beside blocco2, its pieces of the list and its log blocks; a
  // sixteenth of the budget, no more than kTettoFlusso (piano.cpp).
  std::size_t flusso = 0;

  std::size_t somma() const { return primo + uscite + altro + resto; }
};

// What the plan is made from.
struct Dati {
  bool log = false;         // choice '2'
  std::size_t memoria = 0;  // the budget
  bool regolare1 = false;   // "dir.txt" is a regular file, of byte1 bytes
  std::uint64_t byte1 = 0;
  bool regolare2 = false;  // "dir2.txt" is a regular file, of byte2 bytes
  std::uint64_t byte2 = 0;
  // A look at the start of "dir2.txt": the line ends in its first campione bytes.
  std::uint64_t campione = 0;
  std::uint64_t righe_campione = 0;
  Limiti limiti;  // sizes and a way forced by tests
};

struct Piano {
  Bilancio bilancio;
  // Read the second list into memory first, as far as tetto allows; a list that does not fit
  // goes to ripiego (a pipe by a temporary copy of it, a file read again).
  bool tieni = false;
  std::size_t tetto = 0;
  // Hand the list on to ripiego even when it was held whole (a way forced by tests).
  bool passa_sempre = false;
  // The way when the second list is not held.
  Via ripiego = Via::flusso;
  // The temporary files that way may have open at once, beside the copies of piped lists and
  // the spill files of held diagnostics: what the open-file limit leaves.
  std::size_t file = 0;
};

// The block of "dir3.txt" for a budget of memoria bytes: 1 MiB, less at small budgets, 4 KiB at
// the least.
std::size_t blocco_risultato(std::size_t memoria);

// The plan for d.
Piano pianifica(const Dati& d);

}  // namespace tavo
