#include "tool/motore/guasto.h"

#include <cassert>

namespace tavo {

std::string messaggio(Errore e, std::string_view nome1, std::string_view nome2) {
  const char* testo = nullptr;
  for (const TestoErrore& t : kTestiErrore)
    if (t.errore == e) testo = t.testo;
  assert(testo);
  const std::string_view t(testo);
  const std::size_t dove1 = t.find("%1"), dove2 = t.find("%2");
  // What the text takes beside its first name.
  const std::size_t resto =
      t.size() - (dove1 == t.npos ? 0 : 2) - (dove2 == t.npos ? 0 : 2 - nome2.size());
  std::string n1(nome1);
  if (dove1 != t.npos && resto + n1.size() > kLarghezzaMessaggio &&
      resto + 3 < kLarghezzaMessaggio) {
    std::size_t da = n1.size() - (kLarghezzaMessaggio - resto - 3);
    while (da < n1.size() && (static_cast<unsigned char>(n1[da]) & 0xC0) == 0x80) ++da;
    n1 = "..." + n1.substr(da);
  }
  std::string s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == '1' || t[i + 1] == '2')) {
      s += t[i + 1] == '1' ? n1 : std::string(nome2);
      ++i;
    } else {
      s += t[i];
    }
  }
  return s;
}

}  // namespace tavo
