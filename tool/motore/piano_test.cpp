#include "tool/motore/piano.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tool/motore/fili.h"

namespace tavo {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Lists of the shape the generator makes: names of about 35 bytes, a line end after each.
Dati liste(std::uint64_t byte1, std::uint64_t byte2, bool log = false) {
  Dati d;
  d.log = log;
  d.memoria = kMemoria;
  d.regolare1 = d.regolare2 = true;
  d.byte1 = byte1;
  d.byte2 = byte2;
  d.campione = 65536;
  // 65536 / 36 gives 1820 line ends, a name of 35 bytes and its line end making 36; at that rate
  // 36 MiB holds 1,048,576 records, the "1M names" of the table below.
  d.righe_campione = 65536 / 36;
  return d;
}

TEST(Piano, TheBudgetIsSplitWithinItself) {
  for (const std::size_t memoria :
       {std::size_t{0}, std::size_t{1000}, std::size_t{2000000}, std::size_t{4000000},
        std::size_t{6000000}, std::size_t{9000000}, std::size_t{64} << 20, kMemoria}) {
    for (const bool log : {false, true}) {
      SCOPED_TRACE(memoria);
      Dati d = liste(5000 * kMiB, 5000 * kMiB, log);
      d.memoria = memoria;
      const Piano p = pianifica(d);
      const Bilancio& b = p.bilancio;
      if (b.resto > 0) {
        EXPECT_LE(b.somma(), memoria);
      }
      // From 2 MB on the fixed parts of choice '1' fit, and leave the ways some room (the log's
      // blocks alone take 4 MiB).
      if (memoria >= 2000000 && !log) {
        EXPECT_GT(b.resto, b.parti);
      }
      EXPECT_LE(b.risultato + b.ripetute + b.diagnostiche1, b.uscite);
      EXPECT_LE(p.tetto, b.resto);
      // The streamed log's room is its own, beside what the other ways take out of resto.
      EXPECT_LE(b.parti + b.flusso, b.resto);
      if (!log) {
        EXPECT_EQ(b.flusso, 0u);
      } else if (memoria >= (std::size_t{64} << 20)) {
        EXPECT_GT(b.flusso, 0u);
      }
      EXPECT_GE(b.blocco1, 1u);
      EXPECT_GE(b.blocco2, 1u);
    }
  }
  // The default budget leaves most of itself for the lists.
  const Bilancio b = pianifica(liste(100, 100)).bilancio;
  EXPECT_EQ(b.somma(), kMemoria);
  EXPECT_GT(b.resto, kMemoria / 4 * 3);
}

TEST(Piano, TheWayFollowsTheSizes) {
  struct Caso {
    const char* nome;
    Dati dati;
    bool tieni;
    Via ripiego;
  };
  Dati tubo2 = liste(kMiB, 0);
  tubo2.regolare2 = false;
  tubo2.campione = tubo2.righe_campione = 0;
  Dati tubi = tubo2;
  tubi.regolare1 = false;
  tubi.byte1 = 0;
  Dati righe_lunghe = liste(kMiB, 100 * kMiB);
  // Counted as lines of 100 bytes, 100 MiB is 1,048,576 records, as many as in the 36 MiB case,
  // which is held too.
  righe_lunghe.righe_campione = 0;
  const Caso casi[] = {
      {"small lists: held", liste(kMiB, kMiB), true, Via::prefissi},
      {"1M names: held", liste(36 * kMiB, 36 * kMiB), true, Via::esterno},
      {"5M names: not read into memory first", liste(180 * kMiB, 180 * kMiB), false, Via::esterno},
      {"10 x 5M: the first list held", liste(400, 180 * kMiB), false, Via::prefissi},
      {"a piped second list is held while it fits", tubo2, true, Via::prefissi},
      {"two pipes: sorted outside when not held", tubi, true, Via::esterno},
      {"no line end at the start: lines of 100", righe_lunghe, true, Via::prefissi},
      {"a larger first list is sorted outside", liste(40 * kMiB, 900 * kMiB), false, Via::esterno},
      {"choice 2: read again per record when not held", liste(kMiB, 180 * kMiB, true), false,
       Via::flusso},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const Piano p = pianifica(c.dati);
    EXPECT_EQ(p.tieni, c.tieni);
    EXPECT_EQ(p.ripiego, c.ripiego);
  }
}

TEST(Piano, SmallBudgetsSortOutsideForChoiceOne) {
  // Choice '1' reads the second list again for every record only when the external way cannot
  // have even its least memory: from some hundred KB on it sorts outside, the more so the
  // larger the budget. Choice '2' reads it again whenever it is not held.
  struct Caso {
    std::size_t memoria;
    Via via1;                // choice '1'
    std::size_t almeno = 0;  // the least that the external way is left
  };
  const Caso casi[] = {
      {1000, Via::flusso},
      {200000, Via::flusso},
      {1000000, Via::esterno, 200 << 10},
      {2000000, Via::esterno, 900 << 10},
      {4000000, Via::esterno, 1400 << 10},
      {6000000, Via::esterno, 1800 << 10},
  };
  for (const Caso& c : casi) {
    for (const std::uint64_t nomi : {std::uint64_t{100000}, std::uint64_t{5000000}}) {
      SCOPED_TRACE(testing::Message() << c.memoria << " bytes, " << nomi << " names");
      Dati d = liste(nomi * 31, nomi * 31);
      d.memoria = c.memoria;
      const Piano p = pianifica(d);
      EXPECT_FALSE(p.tieni);
      EXPECT_EQ(p.ripiego, c.via1);
      EXPECT_GE(p.bilancio.resto - p.bilancio.parti, c.almeno);
      d.log = true;
      EXPECT_EQ(pianifica(d).ripiego, Via::flusso);
    }
  }
}

TEST(Piano, TheOpenFileLimitBoundsTheTemporaryFiles) {
  // The lists, the outputs and the temporary files beside the way's take some of what the
  // limit leaves; the way has the rest, none when the limit leaves too few.
  Dati d = liste(180 * kMiB, 180 * kMiB);
  EXPECT_GT(pianifica(d).file, std::size_t{1} << 20);
  d.limiti.descrittori = 61;
  const std::size_t file = pianifica(d).file;
  EXPECT_GT(file, 40u);
  EXPECT_LT(file, 61u);
  d.limiti.descrittori = 21;
  EXPECT_EQ(pianifica(d).file, file - 40);
  d.limiti.descrittori = 3;
  EXPECT_EQ(pianifica(d).file, 0u);
}

TEST(Piano, AnAddressSpaceLimitLeavesRoomBesideTheBudget) {
  constexpr std::size_t kMB = 1000000;
  EXPECT_EQ(memoria_nello_spazio(SIZE_MAX), SIZE_MAX);
  // Too little room for the stacks and the rest: the external way's least, while a quarter of
  // the room holds it.
  EXPECT_EQ(memoria_nello_spazio(12 * kMB), std::size_t{2} << 20);
  EXPECT_EQ(memoria_nello_spazio(4 * kMB), kMB);
  // The stacks of the threads alive at once, what the process maps besides, and some more
  // for the buffers' rounding: the budget grows with the room, and stays well within it.
  std::size_t prima = 0;
  for (const std::size_t spazio : {40 * kMB, 60 * kMB, 150 * kMB, 300 * kMB, 1000 * kMB}) {
    SCOPED_TRACE(spazio);
    const std::size_t m = memoria_nello_spazio(spazio);
    EXPECT_GT(m, prima);
    EXPECT_LE(m + kFiliInsieme * kPila, spazio);
    EXPECT_LE(m, spazio / 4 * 3);
    prima = m;
  }
}

TEST(Piano, TestsForceAWay) {
  Dati d = liste(kMiB, kMiB);
  d.limiti.via = Via::esterno;
  EXPECT_FALSE(pianifica(d).tieni);
  EXPECT_EQ(pianifica(d).ripiego, Via::esterno);
  d.limiti.tetto = 1000;
  EXPECT_TRUE(pianifica(d).tieni);  // held as far as 1000 bytes, then handed on
  EXPECT_EQ(pianifica(d).tetto, 1000u);
  d.limiti = Limiti{.via = Via::flusso};
  EXPECT_FALSE(pianifica(d).tieni);
  EXPECT_EQ(pianifica(d).ripiego, Via::flusso);
}

}  // namespace
}  // namespace tavo
