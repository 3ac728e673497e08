#include "tool/motore/esterno.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/limits.h"
#include "tests/prova.h"
#include "tests/prova_liste.h"
#include "tool/motore/temporaneo.h"

namespace tavo {
namespace {

using prova_liste::Lista;
using prova_liste::parola;

// Gives both lists to an Esterno, interleaved at random, the records numbered with gaps; then
// asks for every record in order, after asking for the missing records' bytes into testi (left
// empty when they were not kept) when it is given.
std::vector<bool> esterno(const Misure& m, const Lista& uno, const Lista& due, unsigned seme = 1,
                          std::optional<Lista>* testi = nullptr) {
  Esterno e(m);
  std::mt19937 caso(seme);
  std::vector<std::uint64_t> numeri;
  std::uint64_t numero = 5;
  std::size_t i = 0, j = 0;
  while (i < uno.size() || j < due.size()) {
    if (j == due.size() || (i < uno.size() && caso() % 2)) {
      numero += 1 + caso() % 3;
      numeri.push_back(numero);
      e.record1(uno[i].data(), uno[i].size(), numero);
      ++i;
    } else {
      e.contenuto2(due[j].data(), due[j].size());
      ++j;
    }
  }
  if (testi) e.tieni_mancanti();
  e.calcola();
  if (testi) {
    Lista t;
    if (e.mancanti_in_ordine([&](const char* s, std::size_t n) { t.emplace_back(s, n); }))
      *testi = t;
    else
      testi->reset();
  }
  std::vector<bool> manca;
  for (std::uint64_t n : numeri) manca.push_back(e.mancante(n));
  return manca;
}

struct Forma {
  const char* nome;
  Lista uno, due;
};

std::vector<Forma> forme() {
  std::vector<Forma> f;
  std::mt19937 caso(7);
  Forma casuale{"random bytes", {}, {}};
  for (int k = 0; k < 600; ++k) casuale.uno.push_back(parola(caso, 1, 99));
  for (int k = 0; k < 600; ++k) casuale.due.push_back(parola(caso, 0, 100));
  // Records taken from the second list, cut or grown, so both answers are common.
  for (int k = 0; k < 300; ++k) {
    std::string c = casuale.due[caso() % casuale.due.size()];
    if (c.empty()) continue;
    if (caso() % 2)
      c.resize(1 + caso() % c.size());
    else
      c.push_back('a');
    casuale.uno.push_back(c.substr(0, 99));
  }
  f.push_back(casuale);

  Forma nul{"NUL-heavy", {}, {}};
  for (int k = 0; k < 300; ++k) {
    nul.uno.push_back(std::string("a") + std::string(k % 99, '\0'));
    nul.due.push_back(std::string("a") + std::string(k % 40, '\0'));
    nul.due.push_back(std::string(1 + k % 100, '\0'));
  }
  nul.uno.push_back(std::string(99, '\0'));
  nul.uno.push_back(std::string("a\0\0", 3));
  f.push_back(nul);

  Forma uguali{"all records the same", Lista(800, "ab"), {"a", "abc", "b"}};
  f.push_back(uguali);
  Forma uguali_mancanti{"all records the same, none found", Lista(800, "ab"), Lista(800, "b")};
  f.push_back(uguali_mancanti);

  Forma catena{"every record a prefix of the next", {}, {}};
  for (int k = 1; k <= 99; ++k) catena.uno.push_back(std::string(k, 'a'));
  for (int k = 0; k <= 100; k += 7) catena.due.push_back(std::string(k, 'a'));
  for (int k = 1; k < 99; k += 2) catena.uno.push_back(std::string(k, 'a') + "b");
  f.push_back(catena);

  Forma lunghi{"100-byte contents", {}, {}};
  for (int k = 0; k < 400; ++k) {
    std::string c = parola(caso, 100, 100);
    lunghi.due.push_back(c);
    lunghi.uno.push_back(c.substr(0, 99));
    lunghi.uno.push_back(c.substr(0, 98) + "\x7F");
  }
  f.push_back(lunghi);

  // Most of them agree on their first 8 or 16 bytes and end near there, so that the merges
  // decide by keys that tie, by lengths, or by the bytes past 16.
  Forma chiavi{"contents that end near 8 and 16 bytes", {}, {}};
  const std::string comune("screenshot 2024-", 16);
  const auto vicino = [&] {
    std::string c = comune.substr(0, 6 + caso() % 11);
    for (unsigned k = caso() % 5; k > 0; --k) c.push_back("ab\0"[caso() % 3]);
    return c;
  };
  for (int k = 0; k < 500; ++k) chiavi.uno.push_back(vicino());
  for (int k = 0; k < 500; ++k) chiavi.due.push_back(vicino());
  f.push_back(chiavi);

  f.push_back({"empty second list", {"a", "b", std::string(1, '\0')}, {}});
  f.push_back({"only empty contents", {"a", "b"}, Lista(50, "")});
  f.push_back({"empty first list", {}, {"a", "b"}});
  f.push_back({"nothing at all", {}, {}});
  f.push_back({"high bytes sort after low ones", {"\xFE", "\x80", "a"}, {"\x80\xFE", "b"}});
  return f;
}

struct Modo {
  const char* nome;
  Misure misure;
};
// Small runs with a small ventaglio force several merge levels, and a small parallelo brings in
// the threads for short lists. A memoria of 1 is raised to 16 KiB, which gives read buffers of 512
// bytes, runs of 819 * 3 = 2457 bytes and a ventaglio of at most 4.
const Modo kModi[] = {
    {"default sizes", Misure{}},
    {"runs of 300 bytes, two at a time", Misure{.corsa = 300, .ventaglio = 2}},
    {"runs of 500 bytes, three at a time", Misure{.corsa = 500, .ventaglio = 3}},
    {"runs of 2000 bytes on threads", Misure{.corsa = 2000, .ventaglio = 3, .parallelo = 8}},
    {"one run on threads", Misure{.parallelo = 8}},
    {"the least memory", Misure{.memoria = 1, .ventaglio = 4}},
};

TEST(Esterno, MatchesTheRuleForEveryShapeAndSize) {
  // The bytes of the missing records, in order, are those records, when they are kept: they
  // are in every shape with the default sizes, not in the least memory.
  bool tenuti = false, non_tenuti = false;
  for (const Forma& forma : forme()) {
    SCOPED_TRACE(forma.nome);
    const std::vector<bool> atteso = prova_liste::mancanti(forma.uno, forma.due);
    Lista testi_attesi;
    for (std::size_t i = 0; i < forma.uno.size(); ++i)
      if (atteso[i]) testi_attesi.push_back(forma.uno[i]);
    for (const Modo& modo : kModi) {
      SCOPED_TRACE(modo.nome);
      std::optional<Lista> testi;
      EXPECT_EQ(esterno(modo.misure, forma.uno, forma.due, 1, &testi), atteso);
      if (testi) {
        EXPECT_EQ(*testi, testi_attesi);
      }
      if (modo.misure.memoria == Misure{}.memoria) {
        EXPECT_TRUE(testi);
      }
      (testi ? tenuti : non_tenuti) = true;
    }
  }
  EXPECT_TRUE(tenuti && non_tenuti);
}

TEST(Esterno, RandomListsOfManySizes) {
  std::mt19937 caso(11);
  for (int giro = 0; giro < 40; ++giro) {
    SCOPED_TRACE(giro);
    Lista uno, due;
    const int n1 = static_cast<int>(caso() % 300), n2 = static_cast<int>(caso() % 300);
    for (int k = 0; k < n1; ++k) uno.push_back(parola(caso, 1, 99));
    for (int k = 0; k < n2; ++k) due.push_back(parola(caso, 0, 100));
    const Misure m{.corsa = 200 + caso() % 2000,
                   .ventaglio = 2 + caso() % 4,
                   .parallelo = caso() % 2 ? 4 + caso() % 20 : Misure{}.parallelo};
    EXPECT_EQ(esterno(m, uno, due, giro), prova_liste::mancanti(uno, due));
  }
}

// Lists large enough for the sort's threads, half of the names sharing a long start with NUL
// bytes in it, against a set of every prefix of every content.
TEST(Esterno, LargeListsWithLongCommonStarts) {
  std::mt19937 caso(13);
  // The 16 bytes are the 15 written and the literal's own closing NUL. With "di venti" the shared
  // start is 24 bytes, so these names have equal keys and are ordered only by what follows.
  const std::string comune = std::string("radice\0comune\0\0", 16) + "di venti";
  auto nome = [&](int minimo, int massimo) {
    std::string s = parola(caso, minimo, massimo);
    return caso() % 2 ? (comune + s).substr(0, static_cast<std::size_t>(massimo)) : s;
  };
  Lista uno, due;
  for (int k = 0; k < 60000; ++k) uno.push_back(nome(1, 99));
  for (int k = 0; k < 60000; ++k) due.push_back(nome(0, 100));
  // One lookup a record gives its answer, where pairing the lists would take up to 3.6 billion
  // comparisons.
  std::unordered_set<std::string> prefissi;
  for (const std::string& c : due)
    for (std::size_t l = 1; l <= c.size(); ++l) prefissi.insert(c.substr(0, l));
  std::vector<bool> atteso;
  for (const std::string& x : uno) atteso.push_back(!prefissi.contains(x));
  for (const Modo& modo :
       {kModi[0], Modo{"runs of 200 KiB", Misure{.corsa = 200 << 10}},
        Modo{"runs of 200 KiB on threads", Misure{.corsa = 200 << 10, .parallelo = 1000}}}) {
    SCOPED_TRACE(modo.nome);
    EXPECT_EQ(esterno(modo.misure, uno, due), atteso);
  }
}

// A few names repeated in turn over runs large enough to be cut into ranges for threads: the
// copies of a name on which a cut falls belong to one range, none to neither.
TEST(Esterno, RepeatedNamesAcrossTheCutsOfTheWalk) {
  std::mt19937 caso(17);
  Lista nomi;
  for (int k = 0; k < 98; ++k) nomi.push_back(parola(caso, 5, 90));
  Lista uno;
  for (int k = 0; k < 40000; ++k) uno.push_back(nomi[k % nomi.size()]);
  const Lista meta(nomi.begin(), nomi.begin() + 49);
  for (const Lista& due : {Lista{}, meta}) {
    const std::vector<bool> atteso = prova_liste::mancanti(uno, due);
    for (const Modo& modo :
         {Modo{"runs of 200 KiB", Misure{.corsa = 200 << 10}},
          Modo{"runs of 200 KiB on threads", Misure{.corsa = 200 << 10, .parallelo = 1000}},
          Modo{"1 MiB of memory", Misure{.memoria = 1 << 20}}}) {
      SCOPED_TRACE(modo.nome);
      EXPECT_EQ(esterno(modo.misure, uno, due), atteso);
    }
  }
}

// A scratch folder for TMPDIR, removed after the test, TMPDIR given back as it was.
class CartellaTemporanea {
 public:
  explicit CartellaTemporanea(std::optional<std::string> tmpdir = {})
      : percorso_(crea()), tmpdir_(tmpdir ? *tmpdir : percorso_) {}
  ~CartellaTemporanea() {
    std::error_code ec;
    std::filesystem::permissions(percorso_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(percorso_, ec);
  }
  const std::string& percorso() const { return percorso_; }

 private:
  static std::string crea() {
    char modello[] = "/tmp/tavo-tmpdir-XXXXXX";
    if (!mkdtemp(modello)) std::abort();
    return modello;
  }
  std::string percorso_;
  prova::Tmpdir tmpdir_;
};

// Lists far larger than the runs of kPiccolo, so that files are needed.
const Misure kPiccolo{.corsa = 300, .ventaglio = 2};
Lista molti(int n, unsigned seme) {
  std::mt19937 caso(seme);
  Lista l;
  for (int k = 0; k < n; ++k) l.push_back(parola(caso, 1, 99));
  return l;
}

// Runs the lists through an Esterno; gives the message of the ErroreTemporaneo it threw, or
// nothing. After the failure the object must give no answer either.
std::optional<std::string> errore(const Misure& m, const Lista& uno, const Lista& due) {
  // Everything after the constructor is inside the try, because a full run is written while the
  // next one fills and its failure may surface only in a later call.
  Esterno e(m);
  try {
    std::uint64_t numero = 0;
    for (const std::string& c : due) e.contenuto2(c.data(), c.size());
    for (const std::string& x : uno) e.record1(x.data(), x.size(), numero++);
    e.calcola();
    for (std::uint64_t n = 0; n < numero; ++n) e.mancante(n);
  } catch (const ErroreTemporaneo& err) {
    // The first failure is kept and thrown again by each later call, so even a number that was
    // given gets no answer.
    EXPECT_THROW(e.mancante(0), ErroreTemporaneo);
    return err.what();
  }
  return std::nullopt;
}

TEST(Esterno, OneRunNeverTouchesTheDisk) {
  CartellaTemporanea t("/no/such/folder");
  const Lista uno = molti(200, 1), due = molti(200, 2);
  EXPECT_EQ(esterno(Misure{}, uno, due), prova_liste::mancanti(uno, due));
}

TEST(Esterno, FolderThatCannotTakeFilesIsReported) {
  struct Caso {
    const char* nome;
    std::string cartella;
  };
  std::vector<Caso> casi = {{"missing folder", "/no/such/folder"},
                            {"a file, not a folder", "/proc/self/status"},
                            {"a folder nobody writes in", "/proc/self"}};
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    CartellaTemporanea t(caso.cartella);
    const auto msg = errore(kPiccolo, molti(100, 1), molti(100, 2));
    ASSERT_TRUE(msg);
    EXPECT_EQ(*msg, "Errore nella cartella temporanea " + caso.cartella + "!");
  }
}

TEST(Esterno, ClosedFolderIsReportedToOrdinaryUsers) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  CartellaTemporanea t;
  // The owner may list and enter the folder but not create files in it.
  chmod(t.percorso().c_str(), 0500);
  EXPECT_TRUE(errore(kPiccolo, molti(100, 1), molti(100, 2)));
}

std::size_t descrittori() { return prova::voci("/proc/self/fd"); }

TEST(Esterno, FullDiskAtAnyPointLeavesNothingBehind) {
  const Lista uno = molti(300, 3), due = molti(300, 4);
  for (long long resta : {0LL, 1LL, 100LL, 1000LL, 5000LL, 20000LL}) {
    SCOPED_TRACE(resta);
    CartellaTemporanea t;
    const std::size_t fd = descrittori();
    guasto_temporaneo = resta;
    const auto msg = errore(kPiccolo, uno, due);
    guasto_temporaneo = -1;
    ASSERT_TRUE(msg);
    EXPECT_NE(msg->find(t.percorso().substr(t.percorso().size() - 6)), std::string::npos);
    EXPECT_LE(msg->size(), 55u);
    EXPECT_EQ(prova::voci(t.percorso()), 0u);
    EXPECT_EQ(descrittori(), fd);
  }
}

TEST(Esterno, FilesAreGoneAfterANormalRun) {
  CartellaTemporanea t;
  const std::size_t fd = descrittori();
  {
    Esterno e(kPiccolo);
    const Lista l = molti(300, 5);
    for (const std::string& c : l) e.contenuto2(c.data(), c.size());
    EXPECT_EQ(prova::voci(t.percorso()), 0u);  // unnamed while in use too
    e.calcola();
  }
  EXPECT_EQ(prova::voci(t.percorso()), 0u);
  EXPECT_EQ(descrittori(), fd);
}

TEST(Esterno, FewDescriptorsForManyRuns) {
  // In a child whose descriptors are cut to a few more than it has open: hundreds of runs of
  // both lists and of the missing numbers must share a handful of files.
  CartellaTemporanea t;
  const Lista uno = molti(3000, 8), due = molti(3000, 9);
  const std::vector<bool> atteso = prova_liste::mancanti(uno, due);
  const pid_t figlio = fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    const rlim_t aperti = static_cast<rlim_t>(descrittori());
    const rlimit limite{aperti + 8, aperti + 8};
    if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(77);
    bool giusto = false;
    try {
      giusto = esterno(Misure{.memoria = 1, .ventaglio = 4}, uno, due) == atteso;
    } catch (const ErroreTemporaneo&) {
    }
    _exit(giusto ? 0 : 1);
  }
  int stato = 0;
  waitpid(figlio, &stato, 0);
  ASSERT_TRUE(WIFEXITED(stato));
  EXPECT_EQ(WEXITSTATUS(stato), 0);
}

TEST(Esterno, TheWalkTakesNoMoreFilesThanItIsGiven) {
  // Too many records for one bit each in 64 KiB: the missing numbers of every range of the
  // walk may take a file of their own. In a child that can open six more descriptors, the
  // walk given six files (the lists' runs take four) cuts fewer ranges and answers right;
  // told nothing, it cuts more, and the failure names the limit. Names of one length, so that
  // found means equal.
  CartellaTemporanea t;
  std::mt19937 caso(12);
  const auto nome = [&] {
    std::string s(8, 'a');
    for (char& c : s) c = static_cast<char>('a' + caso() % 26);
    return s;
  };
  Lista uno, due;
  std::unordered_set<std::string> presenti;
  for (int k = 0; k < 300000; ++k) {
    uno.push_back(nome());
    if (k % 2) {
      due.push_back(uno.back());
      presenti.insert(uno.back());
    } else {
      due.push_back(nome());
      presenti.insert(due.back());
    }
  }
  std::vector<bool> atteso;
  for (const std::string& x : uno) atteso.push_back(!presenti.contains(x));
  for (const bool dati : {true, false}) {
    SCOPED_TRACE(dati ? "six files given" : "no files given");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's checks of a throw need a descriptor of their own.
    if (!dati) continue;
#endif
    const pid_t figlio = fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
      rlimit limite;
      getrlimit(RLIMIT_NOFILE, &limite);
      limite.rlim_cur = static_cast<rlim_t>(descrittori()) + 6;
      for (int giro = 0; giro < 3; ++giro) {
        if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(77);
        limite.rlim_cur = static_cast<rlim_t>(static_cast<int>(limite.rlim_cur) + 6 -
                                              console::descriptors_left());
      }
      if (console::descriptors_left() != 6) _exit(77);
      Misure m{.memoria = 64 << 10, .ventaglio = 4};
      if (!dati) _exit(errore(m, uno, due) == messaggio(Errore::descrittori) ? 2 : 3);
      m.file = 6;
      _exit(esterno(m, uno, due) == atteso ? 0 : 1);
    }
    int stato = 0;
    waitpid(figlio, &stato, 0);
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), dati ? 0 : 2);
  }
}

TEST(Esterno, SmallFileSystemFillsUp) {
  // In a mount namespace of its own, so the mount is gone with the child.
  const pid_t figlio = fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    char modello[] = "/tmp/tavo-tmpfs-XXXXXX";
    if (!mkdtemp(modello) || unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", modello, "tmpfs", 0, "size=16k") != 0) {
      rmdir(modello);
      _exit(77);
    }
    setenv("TMPDIR", modello, 1);
    const auto msg = errore(kPiccolo, molti(2000, 6), molti(2000, 7));
    const bool giusto = msg && *msg == messaggio_temporaneo(modello) && prova::voci(modello) == 0;
    if (!giusto) fprintf(stderr, "%s %zu\n", msg ? msg->c_str() : "no error", prova::voci(modello));
    umount(modello);
    rmdir(modello);
    _exit(giusto ? 0 : 1);
  }
  int stato = 0;
  waitpid(figlio, &stato, 0);
  ASSERT_TRUE(WIFEXITED(stato));
  if (WEXITSTATUS(stato) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(stato), 0);
}

}  // namespace
}  // namespace tavo
