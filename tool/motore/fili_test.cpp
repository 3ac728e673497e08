#include "tool/motore/fili.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavo {
namespace {

// Threads, or none to be had.
Fili fili_se(bool senza) { return {.nessuno = senza}; }

TEST(Fili, EveryPieceRunsOnceWithOrWithoutThreads) {
  for (const bool senza : {false, true}) {
    SCOPED_TRACE(senza ? "no thread to be had" : "threads");
    std::vector<std::atomic<int>> fatti(7);
    std::mutex m;
    std::set<std::thread::id> dove;
    {
      const ConFili fili(fili_se(senza));
      in_parallelo(7, [&](unsigned k) {
        ++fatti[k];
        const std::lock_guard<std::mutex> g(m);
        dove.insert(std::this_thread::get_id());
      });
    }
    for (auto& f : fatti) EXPECT_EQ(f, 1);
    if (senza) {
      EXPECT_EQ(dove, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

TEST(Fili, AnExceptionComesBackOnceAllHaveEnded) {
  for (const bool senza : {false, true}) {
    SCOPED_TRACE(senza ? "no thread to be had" : "threads");
    const ConFili fili(fili_se(senza));
    std::atomic<int> finiti{0};
    EXPECT_THROW(in_parallelo(4,
                              [&](unsigned k) {
                                ++finiti;
                                if (k == 2) throw std::runtime_error("x");
                              }),
                 std::runtime_error);
    EXPECT_EQ(finiti, 4);
  }
}

TEST(Fili, AFiloWithoutAThreadDoesItsWorkBeforeItIsBuilt) {
  const ConFili fili(fili_se(true));
  bool fatto = false;
  Filo f([&] { fatto = true; });
  EXPECT_TRUE(fatto);
  EXPECT_FALSE(f.attivo());
  Filo g([] { throw std::runtime_error("y"); });
  EXPECT_THROW(g.aspetta(), std::runtime_error);
}

TEST(Fili, WorkThatWaitsForItsCallerIsNeverDoneInItsPlace) {
  for (const bool senza : {false, true}) {
    SCOPED_TRACE(senza ? "no thread" : "threads");
    const ConFili fili(fili_se(senza));
    std::atomic<bool> via{false}, fatto{false};
    Filo f;
    const bool partito = f.avvia_accanto([&] {
      while (!via) std::this_thread::yield();  // would never end on the caller's thread
      fatto = true;
    });
    via = true;
    f.aspetta();
    EXPECT_EQ(partito, !senza);
    EXPECT_EQ(fatto, !senza);
  }
}

TEST(Fili, AThreadStartedByAFiloHasTheThreadsOfItsStarter) {
  const unsigned sistema = processori();
  unsigned dentro = 0, sotto = 0;
  bool senza_sotto = false;
  {
    const ConFili fili({.processori = sistema + 3});
    Filo f([&] {
      dentro = processori();
      Filo g([&] { sotto = processori(); });
      g.aspetta();
      const ConFili nessuno({.nessuno = true});
      Filo h([&] {});
      senza_sotto = !h.attivo();
    });
    f.aspetta();
  }
  EXPECT_EQ(dentro, sistema + 3);
  EXPECT_EQ(sotto, sistema + 3);
  EXPECT_TRUE(senza_sotto);
  EXPECT_EQ(processori(), sistema);  // given back as the pass ends
  EXPECT_FALSE(ConFili::attuali().nessuno);
}

TEST(Fili, ANewThreadStartsOffItsStartersProcessor) {
  struct Caso {
    std::vector<int> maschera;
    int padre;
    unsigned posto;
    int atteso;
  };
  const Caso casi[] = {
      {{0, 1}, 0, 1, 1},         // two processors: the other one
      {{0, 1}, 1, 1, 0},         //
      {{0, 1}, 1, 3, 0},         // more threads than others: round the list
      {{2, 5, 9}, 5, 1, 2},      // a mask with gaps, as taskset gives
      {{2, 5, 9}, 5, 2, 9},      //
      {{2, 5, 9}, 7, 3, 9},      // a starter outside the mask: any of the mask
      {{4}, 4, 1, -1},           // one processor: nowhere to go
      {{}, 0, 1, -1},            //
      {{0, 1, 2, 3}, 2, 0, -1},  // posto 0 is none
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(::testing::Message() << "padre " << c.padre << " posto " << c.posto);
    EXPECT_EQ(processore_per(c.maschera, c.padre, c.posto), c.atteso);
  }
}

// Pieces taken by threads in any order are written in their own: each waits for its turn,
// passes it on, and the count of pieces done follows.
TEST(Turni, PiecesAreWrittenInTheirOrderWhateverThreadTakesThem) {
  constexpr std::size_t kPezzi = 200;
  Turni turni;
  std::atomic<std::size_t> prossimo{0};
  std::vector<std::size_t> scritti;  // written only by the thread whose turn it is
  in_parallelo(4, [&](unsigned) {
    for (std::size_t u; (u = prossimo++) < kPezzi;) {
      ASSERT_TRUE(turni.aspetta(u));
      scritti.push_back(u);
      turni.passa();
    }
  });
  std::vector<std::size_t> attesi(kPezzi);
  for (std::size_t u = 0; u < kPezzi; ++u) attesi[u] = u;
  EXPECT_EQ(scritti, attesi);
  EXPECT_EQ(turni.passati(), kPezzi);
}

// A thread that stops ends every wait, asleep or not, and no later turn comes.
TEST(Turni, AStopEndsEveryWait) {
  Turni turni;
  std::atomic<int> finiti{0};
  std::vector<std::unique_ptr<Filo>> attese;
  for (std::size_t u = 1; u <= 3; ++u) {
    attese.push_back(std::make_unique<Filo>());
    ASSERT_TRUE(attese.back()->avvia_accanto([&turni, &finiti, u] {
      EXPECT_FALSE(turni.aspetta(u));
      ++finiti;
    }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the spin, into the sleep
  turni.ferma();
  for (auto& a : attese) a->aspetta();
  EXPECT_EQ(finiti, 3);
  EXPECT_FALSE(turni.aspetta(0));
  EXPECT_EQ(turni.passati(), 0u);
}

TEST(Fili, NoMoreThreadsThanProcessors) {
  EXPECT_GE(processori(), 1u);
  // With 2^40 items the cap decides; in the next check 10 / 100 gives 0, which is raised to 1.
  EXPECT_LE(fili_per(std::size_t{1} << 40, 1), std::min(processori(), kFili));
  EXPECT_EQ(fili_per(10, 100), 1u);
}

}  // namespace
}  // namespace tavo
