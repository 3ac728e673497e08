#include "tool/motore/ordinati.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/prova_liste.h"

namespace tavo {
namespace {

using prova_liste::Lista;

// Held contents and records laid out in one buffer, with the margin that keys read past the
// end, and their Voci: the records numbered in order, the held contents 0 (for their groups).
struct Buffer {
  std::string byte;
  std::vector<Voce> tenuti, record;
  Buffer(const Lista& due, const Lista& uno) {
    for (const Lista* l : {&due, &uno})
      for (const std::string& s : *l) byte += s;
    byte.append(kMargine, '\0');
    std::uint32_t da = 0;
    for (const Lista* l : {&due, &uno}) {
      std::vector<Voce>& v = l == &due ? tenuti : record;
      for (const std::string& s : *l) {
        const auto numero = static_cast<std::uint32_t>(l == &due ? 0 : v.size());
        v.push_back(voce(byte.data(), da, static_cast<int>(s.size()), numero));
        da += static_cast<std::uint32_t>(s.size());
      }
    }
  }
};

// Searched in one sorted order, the records are answered as the rule answers them: short and
// long ones, where the held contents that agree on their first 16 bytes are few or many (past
// the runs that are stepped through), copies, and records far apart or side by side.
TEST(Ordinati, FindsWhatTheRuleFinds) {
  std::mt19937 caso(7);
  const std::string sedici = "0123456789abcdef";
  for (const std::size_t gruppo : {0, 63, 64, 65, 300}) {
    SCOPED_TRACE(gruppo);
    Lista due, uno;
    for (int i = 0; i < 3000; ++i) due.push_back(prova_liste::parola(caso, 1, 40));
    for (std::size_t i = 0; i < gruppo; ++i)
      due.push_back(sedici + prova_liste::parola(caso, 0, 30));
    // Records that agree with the group on its 16 bytes and go on, or stop, as its contents do.
    for (std::size_t i = 0; i < 2 * gruppo; ++i) {
      const std::string& c = due[due.size() - 1 - caso() % gruppo];
      uno.push_back(c.substr(0, 16 + caso() % (c.size() - 15)) + prova_liste::parola(caso, 0, 2));
    }
    for (int i = 0; i < 3000; ++i) uno.push_back(prova_liste::parola(caso, 1, 40));
    for (int i = 0; i < 600; ++i) {
      const std::string& c = due[caso() % due.size()];
      uno.push_back(c.substr(0, 1 + caso() % c.size()) + (caso() % 3 ? "" : "\x80"));
      uno.push_back(sedici.substr(0, 1 + caso() % 16) + prova_liste::parola(caso, 0, 20));
    }
    Buffer b(due, uno);
    const Ordinati ordinati(b.tenuti.data(), b.tenuti.size(), b.byte.data());
    ordina(b.record.data(), b.record.size(), b.byte.data());
    std::vector<unsigned char> trovati(uno.size(), 2);
    std::vector<Cercato> fila;
    for (const Voce& x : b.record) fila.push_back({&x, &trovati[x.numero()]});
    ordinati.trova(b.byte.data(), fila.data(), fila.size());

    const std::vector<bool> attesi = prova_liste::trovati(uno, due);
    for (std::size_t i = 0; i < uno.size(); ++i)
      ASSERT_EQ(trovati[i], attesi[i]) << testing::PrintToString(uno[i]);
  }
}

}  // namespace
}  // namespace tavo
