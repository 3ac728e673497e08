// The second list read again from its file for every record of "dir.txt", as the tool's rules
// describe the pass: memory stays small whatever the size of the lists.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "console/console.h"
#include "tool/motore/metodo.h"

namespace tavo {

// The check of the two lists when "dir2.txt" is opened: ends the run through errore when
// either could not be opened.
void controlla_elenchi(console::Console& con, bool aperto1, bool aperto2);

// Reads "dir2.txt" in blocks of blocco bytes (at least 1) for every record, logging the pairs
// when log; tocca is called for every block read.
std::unique_ptr<Metodo> flusso(console::Console& con, bool log, std::size_t blocco,
                               std::function<void()> tocca);

}  // namespace tavo
