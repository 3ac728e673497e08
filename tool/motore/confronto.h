// The comparison pass: every record of the first list against the whole second list.
#pragma once

#include <cstddef>

#include "console/console.h"
#include "console/textfile.h"

namespace tavo {

// Most memory that "dir2.txt" and its index may take; a larger list is read again from the
// file for every record of "dir.txt".
inline constexpr std::size_t kTenuta = std::size_t{256} << 20;

// The sizes the pass works with; tests give small ones.
struct Limiti {
  std::size_t tenuta = kTenuta;                // as kTenuta
  std::size_t blocco = std::size_t{32} << 20;  // bytes of "dir.txt" read and answered together
};

// Compares every record of elenco1 ("dir.txt", not open when it could not be opened) with
// every record of "dir2.txt" in the current directory; writes the unmatched ones to risultato
// and, when scelta is '2', every pair to registro. Ends the run through errore when a list
// cannot be opened or a write fails.
void confronto(console::Console& con, console::TextReader& elenco1, console::TextWriter& risultato,
               console::TextWriter* registro, char scelta);
void confronto(console::Console& con, console::TextReader& elenco1, console::TextWriter& risultato,
               console::TextWriter* registro, char scelta, const Limiti& limiti);

}  // namespace tavo
