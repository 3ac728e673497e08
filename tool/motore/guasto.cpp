/*
 * Builds the text of an error screen from the table's template and up to two names, and tells a
 * shortage of descriptors from other open failures.
 */
#include "tool/motore/guasto.h"

#include <cassert>
#include <cerrno>

#include "console/cp437.h"

namespace tavo {

bool troppi_file(int errore) { return errore == EMFILE || errore == ENFILE; }

std::string messaggio(Errore e, std::string_view nome1, std::string_view nome2) {
  const char* testo = nullptr;
  for (const TestoErrore& t : kTestiErrore)
    if (t.errore == e) testo = t.testo;
  assert(testo);
  const std::string_view t(testo);
  const std::size_t dove1 = t.find("%1"), dove2 = t.find("%2");
  // One byte per character from here, as the screen has them.
  std::string n1 = console::cp437_from_locale(nome1);
  const std::string n2 = console::cp437_from_locale(nome2);
  // What the text takes beside its first name.
  const std::size_t resto =
      t.size() - (dove1 == t.npos ? 0 : 2) - (dove2 == t.npos ? 0 : 2 - n2.size());
  // For the temporary folder's text resto is 34, so a name over 21 bytes keeps its last 18 after
  // the dots, 55 in all; the last test keeps the subtraction below from wrapping.
  if (dove1 != t.npos && resto + n1.size() > kLarghezzaMessaggio && resto + 3 < kLarghezzaMessaggio)
    n1 = "..." + n1.substr(n1.size() - (kLarghezzaMessaggio - resto - 3));
  std::string s;
  // One pass over the template, so a %1 inside a name is copied as it stands.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == '1' || t[i + 1] == '2')) {
      s += t[i + 1] == '1' ? n1 : n2;
      ++i;
    } else {
      s += t[i];
    }
  }
  return s;
}

}  // namespace tavo
