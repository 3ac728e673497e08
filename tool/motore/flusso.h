// The second list read again from its file for every record of "dir.txt", as the tool's rules
// describe the pass: memory stays small whatever the size of the lists.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "tool/motore/metodo.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

// The check of the two lists when "dir2.txt" is opened, errore1 and errore2 why each could not
// be opened (TextReader::open_error, 0 when open): throws Guasto when either could not, naming
// the open-file limit when that was the cause.
void controlla_elenchi(int errore1, int errore2);

// Reads the second list in blocks of blocco bytes (at least 1) for every record, logging the
// pairs when log: "dir2.txt" opened again each time, or, when copia is given, that copy of a
// list that cannot be read twice. tocca is called for every block read.
std::unique_ptr<Metodo> flusso(bool log, std::size_t blocco, const Temporaneo* copia,
                               std::function<void()> tocca);

}  // namespace tavo
