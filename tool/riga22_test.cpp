#include "tool/riga22.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/prova.h"

namespace tavo {
namespace {

TEST(Riga22, EveryPhaseSaysItsShareOrWhatIsDone) {
  const struct {
    Progresso p;
    std::int64_t secondi;
    const char* testo;
  } casi[] = {
      {{Fase::secondo, 0, 1000, 0}, 1, "Lettura di dir2.txt: 0%"},
      {{Fase::secondo, 999, 1000, 0}, 1, "Lettura di dir2.txt: 99%"},
      {{Fase::secondo, 1000, 1000, 0}, 1, "Lettura di dir2.txt: 100%"},
      // A pipe: its size is not known, the bytes read are.
      {{Fase::secondo, 1234567, 0, 0}, 3, "Lettura di dir2.txt: 1.234.567 byte"},
      {{Fase::primo, 50, 100, 1}, 1, "Lettura di dir.txt: 1 nome (50%)"},
      {{Fase::primo, 0, 100, 0}, 1, "Lettura di dir.txt: 0 nomi (0%)"},
      {{Fase::primo, 5000, 0, 1000}, 1, "Lettura di dir.txt: 1.000 nomi"},
      {{Fase::ordina, 0, 0, 0}, 4, "Ordinamento in corso . . . 4 s"},
      {{Fase::confronto, 24, 100, 1234567}, 9, "Confronto in corso: 1.234.567 nomi (24%)"},
      {{Fase::confronto, 100, 100, 1}, 9, "Confronto in corso: 1 nome (100%)"},
      // A list that grew while it was read never says more than the whole.
      {{Fase::confronto, 150, 100, 12}, 9, "Confronto in corso: 12 nomi (100%)"},
  };
  for (const auto& caso : casi) EXPECT_EQ(testo_avanzamento(caso.p, caso.secondi), caso.testo);
}

// The line waits for the first second, then every report is drawn on row 22 and presented at
// once, a shorter line clearing what a longer one left; the row is the console's status row.
TEST(Riga22, DrawnAfterASecondAndPresentedAtEveryReport) {
  prova::Tastiera con;
  auto ora = std::chrono::steady_clock::time_point{};
  Riga22 riga(con, [&] { return ora; });
  EXPECT_EQ(con.riga_di_stato, 22);

  riga.avanza({Fase::confronto, 10, 100, 10});
  ora += std::chrono::milliseconds(999);
  riga.avanza({Fase::confronto, 20, 100, 20});
  EXPECT_TRUE(con.presentate.empty());
  EXPECT_EQ(con.screen().row_text(22), std::string(80, ' '));

  ora += std::chrono::milliseconds(1);
  riga.avanza({Fase::primo, 500, 1000, 1234567});
  riga.avanza({Fase::confronto, 1000, 1000, 1234});
  ASSERT_EQ(con.presentate.size(), 2u);
  const auto riga22 = [](const std::string& testo) {
    return "  " + testo + std::string(78 - testo.size(), ' ');
  };
  EXPECT_EQ(con.presentate[0][21], riga22("Lettura di dir.txt: 1.234.567 nomi (50%)"));
  // The last report, the whole list done, is presented too.
  EXPECT_EQ(con.presentate[1][21], riga22("Confronto in corso: 1.234 nomi (100%)"));
  for (const auto& schermata : con.presentate) EXPECT_EQ(schermata[20], std::string(80, ' '));
}

}  // namespace
}  // namespace tavo
