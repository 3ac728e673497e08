// The second list read again from its file for every record of "dir.txt", as the tool's rules
// describe the pass: memory stays small whatever the size of the lists.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "tool/motore/metodo.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

// Reads the second list again for every record, in blocks that take blocco bytes (at least 1),
// logging the pairs when log (made by pieces on several threads in blocco + registro bytes:
// flusso_registro.h): elenco2, the open file "dir2.txt", from its start each time, or, when
// copia is given, that copy of a list that cannot be read twice. Throws Guasto when elenco2 is
// no longer the file it was when opened. tocca is called now and then.
std::unique_ptr<Metodo> flusso(bool log, std::size_t blocco, std::size_t registro,
                               console::TextReader* elenco2, const Temporaneo* copia,
                               std::function<void()> tocca);

}  // namespace tavo
