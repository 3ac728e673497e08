/*
 * Feeds the same lists to leggiriga, one character at a time, and to Lettore, in blocks of several
 * sizes, and expects equal records and equal overflow diagnostics from both. Each list is written
 * to "l.txt", which the two helpers open by that name, so a test writes it before it calls them. A
 * table of cases fixes the expected records by hand; on random lists the answers of leggiriga are
 * the reference. taglia_molti is then held against taglia on buffers in memory, with no file in
 * between.
 */
#include "tool/motore/leggiriga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/prova.h"
#include "tool/motore/ordina.h"

namespace tavo {
namespace {

// A record as the reader stores it: positions 0 to p, the end mark included.
struct Letto {
  std::string byte;
  // Kept beside byte although it is one less than its length: the two readers work it out by
  // different paths.
  int p;
  unsigned char ultimo;
  bool operator==(const Letto&) const = default;
};

// For the failure messages of gtest. PrintToString makes NUL and 0xFF bytes readable, and int{}
// shows ultimo as a number, not as a raw character.
std::ostream& operator<<(std::ostream& os, const Letto& r) {
  return os << testing::PrintToString(r.byte) << " p=" << r.p << " ultimo=" << int{r.ultimo};
}

std::string diag(int quale, char c) { return sforamento(quale, static_cast<unsigned char>(c)); }

// Every record of the list "l.txt", read with leggiriga.
std::vector<Letto> con_leggiriga(prova::Tastiera& con, int quale) {
  console::TextReader f;
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function that gives a
  // vector cannot do.
  EXPECT_TRUE(apri_elenco(f, "l.txt"));
  char riga[kRiga];
  std::vector<Letto> out;
  for (;;) {
    const Record l = leggiriga(con, f, riga, quale);
    // Copied because the next record overwrites riga. The explicit length keeps NULs inside the
    // record.
    out.push_back({std::string(riga, static_cast<std::size_t>(l.p) + 1), l.p, l.ultimo});
    // The count is a guard: a reader that lost the end mark would otherwise loop for good.
    if (l.ultimo == kFine || out.size() > 100) return out;
  }
}

// Every record of "l.txt", cut by Lettore in blocks of the given size; the diagnostics that
// leggiriga would print go to diagnostiche.
std::vector<Letto> con_lettore(std::size_t blocco, std::string& diagnostiche) {
  console::TextReader f;
  EXPECT_TRUE(apri_elenco(f, "l.txt"));
  Lettore l(f, blocco);
  std::vector<Letto> out;
  // A new Lettore holds no bytes, so ricarica comes before the first prossima. It gives false once
  // the record that ended the list was given.
  while (l.ricarica()) {
    Record r;
    while (l.prossima(r)) {
      std::string byte(r.testo, static_cast<std::size_t>(r.contenuto()));
      // Adds the terminator, to match the p + 1 bytes that leggiriga stores; the end mark has to
      // come from ultimo, since ricarica overwrites it in memory. A cut record has contenuto() 100
      // and p 99, so it gets nothing more: its 100 bytes are all content.
      if (r.contenuto() == r.p) byte.push_back(static_cast<char>(r.ultimo));
      out.push_back({byte, r.p, r.ultimo});
      // True for a cut record and for a line of exactly 99 characters, the two cases in which
      // leggiriga stores a 100th character. List 1 is assumed, as in the tests that compare
      // diagnostics.
      if (r.p == kRiga - 1) diagnostiche += sforamento(1, r.ultimo);
    }
  }
  return out;
}

const std::string kFineS = "\xFF";
const std::string k99(99, 'x');
// The capital at the end tells the two uses apart: the record must hold 'y', the diagnostic 'Y' as
// read.
const std::string k100 = std::string(99, 'x') + "Y";

struct Caso {
  const char* nome;
  // The bytes of the file, before TextReader drops any CR or stops at Ctrl-Z: neither leggiriga
  // nor Lettore has code for those two.
  std::string disco;
  std::vector<Letto> record;
  std::string diagnostiche;  // of list 1
};

// Some literals are split after an escape, as in "ab\x1A" "cd\n", because a hex escape would take
// the letters c and d as further digits. A list with a NUL needs its length given, or it would end
// there.
std::vector<Caso> casi() {
  return {
      {"CR LF ends a line", "abc\r\n", {{"abc\n", 3, '\n'}, {kFineS, 0, kFine}}, ""},
      {"LF alone ends a line", "abc\n", {{"abc\n", 3, '\n'}, {kFineS, 0, kFine}}, ""},
      {"CR CR LF keeps one CR", "ab\r\r\n", {{"ab\r\n", 3, '\n'}, {kFineS, 0, kFine}}, ""},
      {"CR inside a line is dropped", "a\rbc\n", {{"abc\n", 3, '\n'}, {kFineS, 0, kFine}}, ""},
      {"only CR LF: an empty line", "\r\n", {{"\n", 0, '\n'}, {kFineS, 0, kFine}}, ""},
      {"empty file: the end-only record", "", {{kFineS, 0, kFine}}, ""},
      {"last line without line end", "ab\ncd", {{"ab\n", 2, '\n'}, {"cd\xFF", 2, kFine}}, ""},
      {"Ctrl-Z ends the list",
       "ab\x1A"
       "cd\n",
       {{"ab\xFF", 2, kFine}},
       ""},
      {"Ctrl-Z at the start",
       "\x1A"
       "ab\n",
       {{kFineS, 0, kFine}},
       ""},
      {"CR then Ctrl-Z is data",
       "a\r\x1A"
       "b\n",
       {{"a\x1A"
         "b\n",
         3, '\n'},
        {kFineS, 0, kFine}},
       ""},
      {"CR at the very end is dropped", "ab\r", {{"ab\xFF", 2, kFine}}, ""},
      {"CR then 0xFF still ends the list",
       "ab\r\xFF"
       "cd\n",
       {{"ab\xFF", 2, kFine}},
       ""},
      {"0xFF ends the record and the list",
       "ab\xFF"
       "cd\n",
       {{"ab\xFF", 2, kFine}},
       ""},
      {"A to Z lowercased", "README.TXT\r\n", {{"readme.txt\n", 10, '\n'}, {kFineS, 0, kFine}}, ""},
      {"bytes from 0x80 unchanged",
       "\x80\xC9\xE9Z\n",
       {{"\x80\xC9\xE9z\n", 4, '\n'}, {kFineS, 0, kFine}},
       ""},
      {"letters after a NUL keep their case",
       std::string("AB\0CD\n", 6),
       {{std::string("ab\0CD\n", 6), 5, '\n'}, {kFineS, 0, kFine}},
       ""},
      {"byte order mark skipped at the start",
       "\xEF\xBB\xBF"
       "Ab\n\xEF\xBB\xBF\n",
       {{"ab\n", 2, '\n'}, {"\xEF\xBB\xBF\n", 3, '\n'}, {kFineS, 0, kFine}},
       ""},
      {"part of a byte order mark is data",
       "\xEF\xBB"
       "a\n",
       {{"\xEF\xBB"
         "a\n",
         3, '\n'},
        {kFineS, 0, kFine}},
       ""},
      {"99 characters and a line end: diagnostic with the newline",
       k99 + "\r\n",
       {{k99 + "\n", 99, '\n'}, {kFineS, 0, kFine}},
       diag(1, '\n')},
      {"99 characters at the end: diagnostic with the end mark",
       k99,
       {{k99 + "\xFF", 99, kFine}},
       diag(1, '\xFF')},
      {"100 characters and a line end: a cut record, then an empty line",
       k100 + "\n",
       {{std::string(99, 'x') + "y", 99, 'Y'}, {"\n", 0, '\n'}, {kFineS, 0, kFine}},
       diag(1, 'Y')},
      {"100 characters at the end: a cut record, then the end-only record",
       k100,
       {{std::string(99, 'x') + "y", 99, 'Y'}, {kFineS, 0, kFine}},
       diag(1, 'Y')},
      {"150 characters: a cut record, then the other 50",
       std::string(150, 'Q') + "\r\n",
       {{std::string(100, 'q'), 99, 'Q'},
        {std::string(50, 'q') + "\n", 50, '\n'},
        {kFineS, 0, kFine}},
       diag(1, 'Q')},
      {"200 characters: two cut records",
       std::string(200, 'b') + "\n",
       {{std::string(100, 'b'), 99, 'b'},
        {std::string(100, 'b'), 99, 'b'},
        {"\n", 0, '\n'},
        {kFineS, 0, kFine}},
       diag(1, 'b') + diag(1, 'b')},
  };
}

TEST(Leggiriga, RecordsOfEveryKind) {
  for (const Caso& caso : casi()) {
    SCOPED_TRACE(caso.nome);
    prova::Cartella dir;
    prova::scrivi("l.txt", caso.disco);
    // New for each case, so that diagnostica holds the messages of this list alone.
    prova::Tastiera con;
    EXPECT_EQ(con_leggiriga(con, 1), caso.record);
    EXPECT_EQ(con.diagnostica, caso.diagnostiche);
  }
}

TEST(Leggiriga, DiagnosticNamesTheListAndTheCharacterAsRead) {
  const std::string grado(console::degree_sign());
  EXPECT_EQ(sforamento(1, 'A'), std::string("1").append(grado).append("Overflow c=A i=99"));
  EXPECT_EQ(sforamento(2, '\n'), std::string("2").append(grado).append("Overflow c=\n i=99"));
  prova::Cartella dir;
  prova::scrivi("l.txt", std::string(100, 'A'));
  prova::Tastiera con;
  // The 100 characters make one cut record and one message; the end-only record after it has p 0
  // and adds none. The message says 'A' because it is sent before the lowercasing.
  con_leggiriga(con, 2);
  EXPECT_EQ(con.diagnostica, sforamento(2, 'A'));
}

TEST(Leggiriga, PositionsAfterTheRecordKeepWhatTheyHeld) {
  prova::Cartella dir;
  prova::scrivi("l.txt", "abcdef\nXY\n");
  console::TextReader f;
  ASSERT_TRUE(apri_elenco(f, "l.txt"));
  prova::Tastiera con;
  char riga[kRiga];
  std::memset(riga, '#', sizeof riga);
  leggiriga(con, f, riga, 1);
  const Record l = leggiriga(con, f, riga, 1);
  EXPECT_EQ(l.p, 2);
  // The first record leaves "abcdef\n" in positions 0 to 6. The second writes "xy\n" over 0 to 2,
  // so "def\n" stays in 3 to 6 and the filler from 7 on.
  EXPECT_EQ(std::string(riga, 8), "xy\ndef\n#");
}

TEST(Lettore, CutsTheSameRecordsAsLeggiriga) {
  for (const Caso& caso : casi()) {
    SCOPED_TRACE(caso.nome);
    prova::Cartella dir;
    prova::scrivi("l.txt", caso.disco);
    // With blocco 1 the buffer takes 101 bytes of the list. prossima leaves at most 99 of them
    // unread, so each ricarica still has room to go on. The largest size holds any of these lists
    // at once.
    for (std::size_t blocco : {1, 2, 99, 100, 101, 1 << 16}) {
      SCOPED_TRACE(blocco);
      std::string diagnostiche;
      EXPECT_EQ(con_lettore(blocco, diagnostiche), caso.record);
      EXPECT_EQ(diagnostiche, caso.diagnostiche);
    }
  }
}

// A caller that cuts some records itself, after the Lettore gave some: the next one given is
// the one after those it cut.
TEST(Lettore, GoesOnAfterTheRecordsItsCallerCut) {
  prova::Cartella dir;
  prova::scrivi("l.txt", "Uno\nDue\nTre\nQuattro\n");
  console::TextReader f;
  ASSERT_TRUE(apri_elenco(f, "l.txt"));
  Lettore l(f, 1 << 16);
  ASSERT_TRUE(l.ricarica());
  Record r;
  ASSERT_TRUE(l.prossima(r));
  EXPECT_EQ(std::string(r.testo, 3), "uno");
  // What is left starts with "Due" (perhaps lowercased already, as it will be).
  ASSERT_EQ(l.da_tagliare()[3], '\n');
  // The first prossima has already cut all four lines ahead, though it gave one. consuma moves
  // pos_ from 4 to 12 and drops those cuts; if they stayed, the next record would be measured to
  // the newline of "Due", at 7, behind pos_.
  l.consuma(8, false);  // "Due" and "Tre"
  ASSERT_TRUE(l.prossima(r));
  EXPECT_EQ(std::string(r.testo, static_cast<std::size_t>(r.p)), "quattro");
}

TEST(Lettore, MatchesLeggirigaOnRandomLists) {
  // A fixed seed, and plain remainders instead of distributions, give the same lists on every run.
  std::mt19937 gen(2024);
  const std::string alfabeto = std::string("aAbZ.\x80\xFE", 7);
  const std::string rari = std::string("\r\n\x1A\xFF\0", 5);
  // Lengths on both sides of 100 and 200, where a line turns into one or two cut records.
  const int lunghezze[] = {0, 1, 2, 3, 98, 99, 100, 101, 199, 200};
  for (int giro = 0; giro < 200; ++giro) {
    SCOPED_TRACE(giro);
    std::string disco;
    const int righe = static_cast<int>(gen() % 8);
    for (int i = 0; i < righe; ++i) {
      const int n = lunghezze[gen() % std::size(lunghezze)];
      for (int k = 0; k < n; ++k)
        disco.push_back(gen() % 40 == 0 ? rari[gen() % rari.size()]
                                        : alfabeto[gen() % alfabeto.size()]);
      // The last line goes without a line end about half the time, so that lists also end inside a
      // record.
      if (i + 1 < righe || gen() % 2) disco += gen() % 3 ? "\r\n" : "\n";
    }
    prova::Cartella dir;
    prova::scrivi("l.txt", disco);
    prova::Tastiera con;
    const std::vector<Letto> attesi = con_leggiriga(con, 1);
    for (std::size_t blocco : {1, 7, 150}) {
      std::string diagnostiche;
      EXPECT_EQ(con_lettore(blocco, diagnostiche), attesi) << blocco;
      EXPECT_EQ(diagnostiche, con.diagnostica) << blocco;
    }
  }
}

// taglia_molti against taglia in turn: the same records and bytes as far as it cuts, no byte
// touched past them, and a stop only at quanti or at a record that it must leave to taglia.
TEST(TagliaMolti, CutsWhatTagliaCutsAndNoMore) {
  // Capitals by default, so that a byte lowercased by mistake shows.
  const auto riga = [](int n, char c = 'Q') { return std::string(static_cast<std::size_t>(n), c); };
  std::vector<std::string> casi = {
      "",
      "\n",
      "abc",                               // no newline: taglia's
      "Ab\nCD\n\nef",                      // the last one has no newline
      riga(99) + "\n" + riga(5) + "\n",    // 99 characters: still a whole record
      riga(100) + "\n",                    // 100: cut by taglia
      riga(100) + "\n" + riga(40) + "\n",  //   within a 64-byte piece
      riga(10) + "\n" + riga(99) + "\n" + riga(60) + "\n",
      riga(30) + "\n" + riga(101) + "\nabc\n",             // a long one after a short one
      "aB" + std::string(1, '\0') + "Cd\nEF\n",            // a NUL: the rest of its line stays
      riga(62) + "\n" + riga(1) + "\n" + riga(60) + "\n",  // newlines at the 64-byte edges
      riga(63) + std::string(1, '\0') + "\n",
      riga(60) + std::string(1, '\0') + riga(10) + "\n",  // a NUL before a 64-byte edge
      riga(20) + "\n" + riga(50) + std::string(1, '\0') + riga(20) + "\nxy\n",
  };
  std::mt19937 gen(7);
  // '@' and '[' stand next to 'A' and 'Z', '`' and '{' next to 'a' and 'z': a range wrong by one
  // would change them.
  const std::string alfabeto = std::string("aAbZ.\x80\xFE@[`{", 12);
  for (int giro = 0; giro < 300; ++giro) {
    std::string t;
    const int righe = static_cast<int>(gen() % 40);
    for (int i = 0; i < righe; ++i) {
      const int n = static_cast<int>(gen() % 8 == 0 ? gen() % 130 : gen() % 70);
      for (int k = 0; k < n; ++k)
        t.push_back(gen() % 300 == 0 ? '\0' : alfabeto[gen() % alfabeto.size()]);
      // About one line in thirty gets no newline and runs into the next.
      if (gen() % 30) t += '\n';
    }
    casi.push_back(t);
  }
  for (const std::string& caso : casi) {
    // 1 and 3 stop the cut at quanti; 1000 is more than the lines of any case, so there only a
    // record can stop it.
    for (const std::size_t quanti : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      SCOPED_TRACE(testing::PrintToString(caso) + " quanti " + std::to_string(quanti));
      // taglia may read and rewrite up to 7 bytes past the text, so the margin must exist. Its
      // filler is not zero, so that a stray zero written there shows.
      std::string molti = caso + riga(kMargine, '\xEE');
      std::string uno = molti;
      std::vector<std::uint32_t> fini(quanti);
      const std::size_t k = taglia_molti(molti.data(), caso.size(), fini.data(), quanti);
      ASSERT_LE(k, quanti);
      std::size_t pos = 0;
      for (std::size_t i = 0; i < k; ++i) {
        Record r;
        ASSERT_TRUE(taglia(uno.data() + pos, caso.size() - pos, false, r));
        EXPECT_EQ(r.ultimo, '\n');
        // fini counts from the start of the text, r.p from the start of the record. For
        // "Ab\nCD\n\nef" fini is 2, 5, 6 while p is 2, 2, 0; pos ends at 7, with "ef" left over.
        EXPECT_EQ(fini[i], pos + static_cast<std::size_t>(r.p));
        pos += static_cast<std::size_t>(r.p) + 1;
      }
      EXPECT_EQ(molti.substr(0, pos), uno.substr(0, pos));
      // Compared with the original text and not with uno: past the last record cut even the
      // capitals must be as they were.
      EXPECT_EQ(molti.substr(pos), caso.substr(pos) + riga(kMargine, '\xEE'));
      if (k < quanti && pos < caso.size()) {
        // The next record is one that taglia must cut: too long, with a NUL, or unfinished.
        const std::size_t fine = caso.find('\n', pos);
        // find gives npos, the largest value, when it finds nothing. Without a newline any NUL
        // counts; without a NUL the comparison is false.
        const bool nul = caso.find('\0', pos) < fine;
        EXPECT_TRUE(fine == std::string::npos || nul || fine - pos > kRiga - 1);
      }
    }
  }
}

TEST(ApriElenco, FailsForAMissingFileAndADirectory) {
  prova::Cartella dir;
  std::filesystem::create_directory("d");
  console::TextReader f;
  EXPECT_FALSE(apri_elenco(f, "manca.txt"));
  // Some systems let a directory be opened for reading, so the refusal has to come from
  // TextReader::open: apri_elenco only passes its answer on.
  EXPECT_FALSE(apri_elenco(f, "d"));
}

}  // namespace
}  // namespace tavo
