// The comparison pass: every record of the first list against the whole second list.
#pragma once

#include "console/console.h"
#include "console/textfile.h"
#include "tool/motore/limiti.h"
#include "tool/motore/progresso.h"

namespace tavo {

// Compares every record of elenco1 ("dir.txt", not open when it could not be opened) with
// every record of "dir2.txt" in the current directory; writes the unmatched ones to risultato
// and, when scelta is '2', every pair to registro. Throws Guasto (tool/motore/guasto.h) when a
// list cannot be opened or read or changes, a write fails, memory runs out or a temporary file
// fails; what was answered before is written out first.
void confronto(console::Console& con, console::TextReader& elenco1, console::TextWriter& risultato,
               console::TextWriter* registro, char scelta, const Limiti& limiti = {},
               Avanzamento* avanzamento = nullptr);

}  // namespace tavo
