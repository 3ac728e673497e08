#include "console/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/prova.h"

namespace console {
namespace {

std::string tutto_con_get(const char* nome) {
  TextReader r;
  EXPECT_TRUE(r.open(nome));
  std::string s;
  for (int c; (c = r.get()) != TextReader::kEnd;) s.push_back(static_cast<char>(c));
  return s;
}

// Only a read of 0 bytes ends the loop, so passo must be at least 1; a short last block is
// appended by its true length.
std::string tutto_con_read(const char* nome, std::size_t passo) {
  TextReader r;
  EXPECT_TRUE(r.open(nome));
  std::string s;
  std::string blocco(passo, '\0');
  while (std::size_t n = r.read(blocco.data(), passo)) s.append(blocco, 0, n);
  return s;
}

TEST(TextReader, TranslatesCarriageReturnsAndStopsAtCtrlZ) {
  struct Caso {
    const char* nome;
    std::string disco;
    std::string letto;
  } casi[] = {
      {"CR LF reads as LF", "ab\r\ncd\r\n", "ab\ncd\n"},
      {"LF only is unchanged", "ab\ncd\n", "ab\ncd\n"},
      {"CR inside a line disappears", "a\rb\n", "ab\n"},
      {"CR CR LF gives CR LF", "ab\r\r\n", "ab\r\n"},
      {"CR then Ctrl-Z delivers the Ctrl-Z",
       "a\r\x1a"
       "b",
       "a\x1a"
       "b"},
      {"CR at the very end is dropped", "ab\r", "ab"},
      {"Ctrl-Z ends the file",
       "ab\x1a"
       "cd\n",
       "ab"},
      {"other bytes unchanged", std::string("\0\xff\x80z", 4), std::string("\0\xff\x80z", 4)},
      {"empty file", "", ""},
      {"CR pair across the end of the first block", std::string(65535, 'x') + "\r\ry",
       std::string(65535, 'x') + "\ry"},
      {"CR LF across the end of the first block", std::string(65535, 'x') + "\r\ny",
       std::string(65535, 'x') + "\ny"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    prova::Cartella dir;
    prova::scrivi("l.txt", caso.disco);
    EXPECT_EQ(tutto_con_get("l.txt"), caso.letto);
    EXPECT_EQ(tutto_con_read("l.txt", 3), caso.letto);
    EXPECT_EQ(tutto_con_read("l.txt", 1 << 17), caso.letto);
  }
}

TEST(TextReader, BulkReadMatchesByteReadsAcrossBlockBoundaries) {
  std::mt19937 gen(7);
  const char alfabeto[] = {'\r', '\n', '\x1a', 'a', 'B', '\0', '\xff'};
  for (int giro = 0; giro < 30; ++giro) {
    SCOPED_TRACE(giro);
    std::string disco;
    const std::size_t lunghezza = 60000 + gen() % 80000;  // crosses the 64 KiB block
    if (giro % 3 == 2) {
      // Names with CR LF line ends, as most lists have them: one CR in most sixteen bytes, at
      // every place in them; now and then two CRs, a Ctrl-Z after one or two, a bare CR.
      while (disco.size() < lunghezza) {
        disco.append(gen() % 40, 'n');
        const unsigned raro = gen() % 200;
        disco += raro == 0 ? "\r\r\n" : raro == 1 ? "\r\x1a" : raro == 2 ? "\r" : "\r\n";
        if (raro == 3 && gen() % 16 == 0) disco += "\r\r\x1a";
      }
      prova::Cartella dir;
      prova::scrivi("l.txt", disco);
      EXPECT_EQ(tutto_con_read("l.txt", 1 + gen() % 70000), tutto_con_get("l.txt"));
      continue;
    }
    // Files full of CRs, and with one in some words.
    const unsigned rado = giro % 3 ? 6 : 1;
    for (std::size_t i = 0; i < lunghezza; ++i) {
      if (gen() % rado != 0) {
        disco.push_back('x');
        continue;
      }
      unsigned scelta = gen() % 100;
      // Ctrl-Z is rare so that most files run past the first block.
      char c = scelta == 0 && gen() % 4 == 0 ? '\x1a' : alfabeto[scelta % 7 == 2 ? 3 : scelta % 7];
      disco.push_back(c);
    }
    prova::Cartella dir;
    prova::scrivi("l.txt", disco);
    const std::string atteso = tutto_con_get("l.txt");
    EXPECT_EQ(tutto_con_read("l.txt", 1 + gen() % 70000), atteso);
  }
}

TEST(TextReader, ReadInPiecesMatchesByteReads) {
  // Files whose CRs, CR pairs and Ctrl-Zs fall anywhere, also where the pieces are cut and at
  // the end of the first block; read in pieces after some bytes were taken one by one, on
  // threads and in turn, then on to the end with plain reads.
  std::mt19937 gen(11);
  const char alfabeto[] = {'\r', '\r', '\n', 'a', 'B', '\0', '\xff'};
  const TextReader::Runner in_turno = [](unsigned n, const std::function<void(unsigned)>& f) {
    for (unsigned k = 0; k < n; ++k) f(k);
  };
  const TextReader::Runner su_fili = [](unsigned n, const std::function<void(unsigned)>& f) {
    std::vector<std::thread> t;
    for (unsigned k = 0; k < n; ++k) t.emplace_back(f, k);
    for (std::thread& x : t) x.join();
  };
  for (int giro = 0; giro < 60; ++giro) {
    SCOPED_TRACE(giro);
    std::string disco;
    const std::size_t lunghezza = gen() % 4 == 0 ? gen() % 300 : 60000 + gen() % 80000;
    const unsigned rado = giro % 4 < 2 ? 6 : 1;  // as above
    for (std::size_t i = 0; i < lunghezza; ++i) {
      if (gen() % rado != 0) {
        disco.push_back('x');
        continue;
      }
      const unsigned scelta = gen() % 1000;
      disco.push_back(scelta == 0 && giro % 3 == 0 ? '\x1a' : alfabeto[scelta % 7]);
    }
    if (giro % 5 == 1) disco += "\r";  // a CR that ends the file
    prova::Cartella dir;
    prova::scrivi("l.txt", disco);
    const std::string atteso = tutto_con_get("l.txt");
    TextReader r;
    ASSERT_TRUE(r.open("l.txt"));
    std::string letto;
    for (std::size_t presi = gen() % 70000; presi > 0; --presi) {
      const int c = r.get();
      if (c == TextReader::kEnd) break;
      letto.push_back(static_cast<char>(c));
    }
    std::string spazio(disco.size() + 1, '\0');
    const unsigned pezzi = 2 + gen() % 6;
    const std::size_t n =
        r.read_in_pieces(spazio.data(), spazio.size(), pezzi, giro % 2 ? su_fili : in_turno);
    letto.append(spazio, 0, n);
    while (const std::size_t k = r.read(spazio.data(), spazio.size())) letto.append(spazio, 0, k);
    EXPECT_TRUE(letto == atteso) << "pieces " << pezzi;
    EXPECT_EQ(letto.size(), atteso.size());
    EXPECT_FALSE(r.failed());
  }
}

TEST(TextReader, RawReadsGiveTheBytesAsTheyLieAndTranslateGivesWhatReadGives) {
  // After some bytes taken one by one (within the first block or past it), the rest read as it
  // lies in reads of any size, Ctrl-Z and CRs included; translated in place, it is what the
  // reader gives from there on, up to the first Ctrl-Z that no CR takes as it stands.
  std::mt19937 gen(13);
  const char alfabeto[] = {'\r', '\r', '\n', 'a', 'B', '\x1a', '\xff'};
  for (int giro = 0; giro < 40; ++giro) {
    SCOPED_TRACE(giro);
    std::string disco;
    const std::size_t lunghezza = gen() % 4 == 0 ? gen() % 300 : 60000 + gen() % 80000;
    for (std::size_t i = 0; i < lunghezza; ++i)
      disco.push_back(gen() % 3 == 0 ? alfabeto[gen() % 7] : 'x');
    // Ctrl-Z after CRs only, most of them taken as they stand.
    for (std::size_t i = 0; i < disco.size(); ++i)
      if (disco[i] == '\x1a' && (i == 0 || disco[i - 1] != '\r' || gen() % 50 == 0)) disco[i] = 'z';
    if (giro % 5 == 1) disco += "\r";  // a CR that ends the file
    prova::Cartella dir;
    prova::scrivi("l.txt", disco);
    const std::string atteso = tutto_con_get("l.txt");
    TextReader r;
    ASSERT_TRUE(r.open("l.txt"));
    std::string letto;
    std::string spazio(1 + gen() % 90000, '\0');
    int c = 0;
    for (std::size_t presi = gen() % 70000; presi > 0; --presi) {
      if ((c = r.get()) == TextReader::kEnd) break;
      letto.push_back(static_cast<char>(c));
    }
    if (c == TextReader::kEnd) {
      // Nothing after the end.
      EXPECT_EQ(letto, atteso);
      EXPECT_EQ(r.read_raw(spazio.data(), spazio.size()), 0u);
      continue;
    }
    const std::uint64_t da = r.consumed();
    std::string grezzo;
    while (const std::size_t k = r.read_raw(spazio.data(), spazio.size()))
      grezzo.append(spazio, 0, k);
    EXPECT_TRUE(grezzo == disco.substr(da));
    EXPECT_EQ(r.consumed(), disco.size());
    EXPECT_FALSE(r.failed());
    bool ctrl_z = false, cr = false;
    grezzo.resize(translate(grezzo.data(), grezzo.size(), ctrl_z, cr));
    letto += grezzo;
    EXPECT_TRUE(letto == atteso);
    EXPECT_EQ(letto.size(), atteso.size());
  }
}

TEST(TextReader, DirectoryAndMissingFileCannotBeOpenedAndSayWhy) {
  prova::Cartella dir;
  std::filesystem::create_directory("cartella");
  prova::scrivi("c.txt", "nome\n");
  TextReader r;
  EXPECT_EQ(r.open_error(), EBADF);
  EXPECT_FALSE(r.open("cartella"));
  EXPECT_EQ(r.open_error(), EISDIR);
  EXPECT_FALSE(r.open("manca.txt"));
  EXPECT_EQ(r.open_error(), ENOENT);
  EXPECT_FALSE(r.is_open());
  ASSERT_TRUE(r.open("c.txt"));
  EXPECT_EQ(r.open_error(), 0);
  // Every descriptor taken: the limit is the reason, not the file.
  rlimit limite;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limite), 0);
  const rlimit prima = limite;
  limite.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limite), 0);
  std::vector<int> presi;
  for (int fd; (fd = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) presi.push_back(fd);
  TextReader altro;
  EXPECT_FALSE(altro.open("c.txt"));
  EXPECT_EQ(altro.open_error(), EMFILE);
  for (const int fd : presi) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &prima);
  r.close();
  EXPECT_EQ(r.open_error(), EBADF);
}

TEST(TextReader, SkipPrefixOnlyAtTheStart) {
  prova::Cartella dir;
  prova::scrivi("b.txt", "\xEF\xBB\xBFnome\n");
  prova::scrivi("c.txt", "nome\n");
  TextReader r;
  ASSERT_TRUE(r.open("b.txt"));
  r.skip_prefix("\xEF\xBB\xBF");
  EXPECT_EQ(r.get(), 'n');
  // The reader still has "ome" of b.txt unread, so the 'n' expected below also shows that open()
  // starts afresh on the new file.
  ASSERT_TRUE(r.open("c.txt"));
  r.skip_prefix("\xEF\xBB\xBF");
  EXPECT_EQ(r.get(), 'n');
}

TEST(TextWriter, NewlineBecomesCrLfAndOtherBytesStay) {
  prova::Cartella dir;
  TextWriter w;
  ASSERT_TRUE(w.create("o.txt"));
  w.put('a');
  w.write("b\nc\r\n");
  w.write_raw(std::string("\0\xff", 2));
  w.put('\n');
  EXPECT_TRUE(w.close());
  // The 12 bytes are "ab" CR LF (4), "c" CR CR LF (4), the two raw bytes and CR LF (2). The
  // explicit length keeps the NUL from ending the string.
  EXPECT_EQ(prova::leggi("o.txt"), std::string("ab\r\nc\r\r\n\0\xff\r\n", 12));
}

TEST(TextWriter, CreateEmptiesAnExistingFile) {
  prova::Cartella dir;
  prova::scrivi("o.txt", "old contents");
  TextWriter w;
  ASSERT_TRUE(w.create("o.txt"));
  EXPECT_TRUE(w.close());
  EXPECT_EQ(prova::leggi("o.txt"), "");
}

TEST(TextWriter, LargeOutputSurvivesManyBufferSpills) {
  prova::Cartella dir;
  TextWriter w;
  ASSERT_TRUE(w.create("o.txt"));
  std::string atteso;
  // Six bytes a line on disk make 300000 in all, more than four blocks of 64 KiB.
  for (int i = 0; i < 50000; ++i) {
    w.write("riga\n");
    atteso += "riga\r\n";
  }
  EXPECT_TRUE(w.close());
  EXPECT_EQ(prova::leggi("o.txt"), atteso);
}

TEST(TextWriter, DiscardDropsWhatWasWrittenOnDiskAndBuffered) {
  prova::Cartella dir;
  TextWriter w;
  ASSERT_TRUE(w.create("o.txt"));
  for (int i = 0; i < 50000; ++i) w.write("riga\n");  // past many spills
  w.discard();
  EXPECT_EQ(prova::leggi("o.txt"), "");
  w.write("dopo\n");
  EXPECT_TRUE(w.close());
  EXPECT_EQ(prova::leggi("o.txt"), "dopo\r\n");
}

TEST(TextWriter, FullDiskIsReportedByOkAndClose) {
  prova::Cartella dir;
  // On Linux /dev/full opens normally but fails every write for lack of space, so create()
  // succeeds and only flushing can fail.
  std::filesystem::create_symlink("/dev/full", "o.txt");
  TextWriter w;
  ASSERT_TRUE(w.create("o.txt"));
  w.write("small\n");
  EXPECT_FALSE(w.close());  // the failure shows up at the final flush
  TextWriter grande;
  ASSERT_TRUE(grande.create("o.txt"));
  for (int i = 0; i < 100000 && grande.ok(); ++i) grande.write("riga\n");
  EXPECT_FALSE(grande.ok());  // and during the writes once the buffer spills
  EXPECT_FALSE(grande.close());
}

TEST(TextWriter, CreateFailsWhereNoFileCanBeMade) {
  prova::Cartella dir;
  TextWriter w;
  EXPECT_FALSE(w.create("manca/o.txt"));
  EXPECT_FALSE(w.is_open());
}

TEST(TextWriter, CreateLeavesAKeptFileAlone) {
  namespace fs = std::filesystem;
  struct Row {
    const char* label;
    void (*setup)();
    int kept;        // index among the kept names, -1 for none
    const char* l2;  // "l2.txt" afterwards
  };
  const Row rows[] = {
      {"a new file", [] {}, -1, "due"},
      {"an old output", [] { prova::scrivi("o.txt", "old"); }, -1, "due"},
      {"a symbolic link", [] { fs::create_symlink("l2.txt", "o.txt"); }, 1, "due"},
      {"a hard link", [] { fs::create_hard_link("l1.txt", "o.txt"); }, 0, "due"},
      {"a link to a link",
       [] {
         fs::create_symlink("l2.txt", "x");
         fs::create_symlink("x", "o.txt");
       },
       1, "due"},
      // Opening it makes the missing list real, and empty: the list's own error follows.
      {"a dangling link to a kept name",
       [] {
         fs::remove("l2.txt");
         fs::create_symlink("l2.txt", "o.txt");
       },
       1, ""},
  };
  const char* const keep[] = {"l1.txt", "l2.txt"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    prova::Cartella dir;
    prova::scrivi("l1.txt", "uno");
    prova::scrivi("l2.txt", "due");
    // The set-up comes after both lists are written, because some rows link to them or remove one.
    row.setup();
    TextWriter w;
    // 99 is neither -1 nor an index into keep, so create() has to set kept itself.
    int kept = 99;
    EXPECT_EQ(w.create("o.txt", keep, &kept), row.kept < 0);
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(w.is_open(), row.kept < 0);
    // The writer is written to and closed even where create() refused, to show that neither call
    // reaches a kept file then.
    w.write("scritto\n");
    w.close();
    EXPECT_EQ(prova::leggi("l1.txt"), "uno");
    EXPECT_EQ(prova::leggi("l2.txt"), row.l2);
    if (row.kept < 0) {
      EXPECT_EQ(prova::leggi("o.txt"), "scritto\r\n");
    }
  }
}

// A second writer of a locked file leaves it as it is, even after the first writer closed
// (the lock lasts as long as its holder); once the lock goes, the file can be had again.
TEST(TextWriter, LockedFileIsLeftAloneUntilTheLockGoes) {
  prova::Cartella dir;
  prova::scrivi("o.txt", "old");
  // Held by pointer so that the lock can be dropped in mid-test, while the second writer and its
  // lock live on.
  auto primo = std::make_unique<FileLock>();
  {
    TextWriter w;
    int kept = 99;
    ASSERT_TRUE(w.create("o.txt", {}, &kept, primo.get()));
    EXPECT_TRUE(primo->held());
    w.write("primo\n");
    EXPECT_TRUE(w.close());
  }
  FileLock secondo;
  TextWriter w;
  int kept = 99;
  EXPECT_FALSE(w.create("o.txt", {}, &kept, &secondo));
  EXPECT_EQ(kept, kInUse);
  EXPECT_FALSE(w.is_open());
  EXPECT_FALSE(secondo.held());
  // The first writer's line is still there, so the refused create() did not empty the file before
  // finding it locked.
  EXPECT_EQ(prova::leggi("o.txt"), "primo\r\n");
  primo.reset();
  EXPECT_TRUE(w.create("o.txt", {}, &kept, &secondo));
  EXPECT_TRUE(secondo.held());
  w.close();
  EXPECT_EQ(prova::leggi("o.txt"), "");
}

TEST(TextWriter, CreateThatFailsKeepsNothing) {
  prova::Cartella dir;
  TextWriter w;
  int kept = 99;
  // The kept name equals the output's, but its folder does not exist: a path that cannot be opened
  // must not be reported as a kept file.
  const char* const keep[] = {"manca/o.txt"};
  EXPECT_FALSE(w.create("manca/o.txt", keep, &kept));
  EXPECT_EQ(kept, -1);
}

}  // namespace
}  // namespace console
