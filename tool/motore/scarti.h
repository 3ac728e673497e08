// The records that the parts of a stretch of "dir.txt" set aside for the search of the held
// list, merged into one order.
#pragma once

#include <vector>

#include "tool/motore/metodo.h"
#include "tool/motore/ordinati.h"

namespace tavo {

// The records of every part's scarto (each sorted by content, all their bytes at one base)
// whose first 16 bytes come from da on and before a (no bound where null), in one order by
// content, each with where its answer goes in its part's trovati.
std::vector<Cercato> unisci_scarti(const std::vector<Blocco*>& parti, const Chiavi* da,
                                   const Chiavi* a);

}  // namespace tavo
