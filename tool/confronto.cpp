/*
 * Defines the pass with an empty body: it reads and writes nothing.
 */
#include "tool/confronto.h"

namespace tavo {

void confronto(console::Console&, console::TextReader&, console::TextWriter&,
               console::TextWriter*, char) {}

}  // namespace tavo
