/*
 * Opens a list; the result tells of the opening alone, not whether a mark was skipped.
 */
#include "tool/leggiriga.h"

namespace tavo {

bool apri_elenco(console::TextReader& elenco, const char* nome) {
  if (!elenco.open(nome)) return false;
  elenco.skip_prefix("\xEF\xBB\xBF");
  return true;
}

}  // namespace tavo
