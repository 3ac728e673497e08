/*
 * Checks the spare screen routines by reading cells and the cursor back, the two calendar routines
 * from tables of cases, and the directory scan on real folders. For the scan, the fixture maps
 * drive C: to a scratch folder, prepara fills it, xpdesk runs its commands there, and
 * controlla_dopo looks at what is left on disk and which folder is current. The global path and
 * the console's drive map outlive a test, so SetUp sets path and C: again before each scan.
 */
#include "screen/scorta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/commands.h"
#include "tests/prova.h"

namespace schermo {
namespace {

using console::Screen;
namespace fs = std::filesystem;

// testo must hold at most 80 characters: with more, the unsigned subtraction wraps and the string
// constructor throws.
std::string riga(const std::string& testo) { return testo + std::string(80 - testo.size(), ' '); }

const std::string kRiga77(77, '\xCD');
const std::string kBianco77(77, ' ');

// The 24-row panel, row by row, as both tabella and colortab draw it.
void controlla_pannello(const Screen& s) {
  EXPECT_EQ(s.row_text(1), riga("\xC9" + kRiga77 + "\xBB"));
  EXPECT_EQ(s.row_text(2), riga("\xBA" + kBianco77 + "\xBA"));
  EXPECT_EQ(s.row_text(3), riga("\xCC" + kRiga77 + "\xB9"));
  for (int r = 4; r <= 23; ++r) EXPECT_EQ(s.row_text(r), riga("\xBA" + kBianco77 + "\xBA")) << r;
  EXPECT_EQ(s.row_text(24), riga("\xC8" + kRiga77 + "\xBC"));
  EXPECT_EQ(s.row_text(25), riga(""));
}

// Where the cursor is left for a title of len characters; a column of 0 or less is column 1.
struct Titolo {
  int len;
  int col;
};
// The column is (80 - len) / 2: 24 gives 28, 1 gives 39 by truncation and -10 gives 45. 79 and 80
// give 0 and 200 gives -60, which all end at column 1.
const Titolo kTitoli[] = {{24, 28}, {0, 40}, {1, 39}, {77, 1},  {78, 1},
                          {79, 1},  {80, 1}, {81, 1}, {200, 1}, {-10, 45}};

// tabella draws in the current attribute (0x1E here); colortab fills the whole screen, column 80
// and row 25 too, in its own.
TEST(Tabella, DrawsThe24RowPanelAndColortabTheSameInOneAttribute) {
  struct Disegno {
    const char* nome;
    void (*disegna)(Screen&, int);
    unsigned char attr;
  };
  const Disegno disegni[] = {
      {"tabella", [](Screen& s, int len) { tabella(s, len); }, 0x1E},
      {"colortab", [](Screen& s, int len) { colortab(s, len, 0x4F); }, 0x4F},
  };
  for (const Disegno& d : disegni) {
    for (const Titolo& t : kTitoli) {
      SCOPED_TRACE(std::string(d.nome) + " " + std::to_string(t.len));
      Screen s(0x1E);
      s.move(3, 25);
      // Row 25 is outside the panel, so this text goes only if the whole screen is blanked first.
      s.print("leftover");
      d.disegna(s, t.len);
      controlla_pannello(s);
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.at(c, r).attr, d.attr) << c << "," << r;
      EXPECT_EQ(s.col(), t.col);
      EXPECT_EQ(s.row(), 2);
    }
  }
}

TEST(Colorscr, FillsEveryCellWithoutScrolling) {
  Screen s;
  s.move(1, 1);
  s.print("top row");
  s.move(1, 25);
  s.print("bottom row");
  colorscr(s, 0x17);
  // A scroll after the bottom-right cell would bring in a row in the current attribute.
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(s.at(c, r).ch, ' ') << c << "," << r;
      ASSERT_EQ(s.at(c, r).attr, 0x17) << c << "," << r;
    }
  }
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 1);
  // Later formatted output still lands on row 1.
  s.print("x");
  EXPECT_EQ(s.at(1, 1).ch, 'x');
}

TEST(Rigacol, ColoursARunAndLeavesTheCursorAfterIt) {
  Screen s;
  s.move(10, 4);
  rigacol(s, 5, '*', 0x2A);
  EXPECT_EQ(s.row_text(4), riga(std::string(9, ' ') + "*****"));
  for (int c = 10; c <= 14; ++c) EXPECT_EQ(s.at(c, 4).attr, 0x2A) << c;
  EXPECT_EQ(s.at(9, 4).attr, console::kDefaultAttribute);
  EXPECT_EQ(s.at(15, 4).attr, console::kDefaultAttribute);
  EXPECT_EQ(s.col(), 15);
  // Up to the last column with no wrap.
  s.move(78, 25);
  // Fills columns 78, 79 and 80 and leaves the cursor at 81; the later check of row 4 would fail
  // if the screen had scrolled.
  rigacol(s, 3, '#', 0x0A);
  EXPECT_EQ(s.row_text(25).substr(77), "###");
  EXPECT_EQ(s.col(), 81);
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.row_text(4), riga(std::string(9, ' ') + "*****"));
  for (int n : {0, -3}) {
    SCOPED_TRACE(n);
    Screen vuoto;
    vuoto.move(7, 7);
    rigacol(vuoto, n, '*', 0x2A);
    EXPECT_EQ(vuoto.row_text(7), riga(""));
    EXPECT_EQ(vuoto.col(), 7);
  }
}

TEST(Annobise, GregorianRule) {
  struct Caso {
    int year;
    int leap;
  };
  // Negative years follow two's complement and C++ remainders: -1 & 3 is 3, so not leap; -4 passes
  // the mask and -4 % 100 is -4, so leap; -100 % 400 is -100, so not leap; -400 % 400 is 0, so
  // leap.
  const Caso casi[] = {{1996, 1}, {2000, 1}, {2400, 1}, {1600, 1}, {2024, 1}, {4, 1},
                       {0, 1},    {-4, 1},   {1900, 0}, {2100, 0}, {1700, 0}, {1997, 0},
                       {2023, 0}, {1, 0},    {-1, 0},   {-100, 0}, {-400, 1}};
  for (const Caso& c : casi) EXPECT_EQ(annobise(c.year), c.leap) << c.year;
}

TEST(Datecontr, ChecksEveryMonthLengthAndTheRangeAndMovesTheCursor) {
  struct Caso {
    int day, month, year, invalid;
  };
  // Both ends of the year range are here: 1900 and 2100 are accepted, 1899 and 2101 refused. 1900
  // and 2100 also have no 29 February, being multiples of 100 but not of 400.
  std::vector<Caso> casi = {
      {29, 2, 2000, 0}, {31, 12, 2100, 0}, {29, 2, 1900, 1}, {31, 4, 1999, 1}, {1, 13, 1999, 1},
      {1, 1, 1899, 1},  {0, 1, 1999, 1},   {1, 1, 1900, 0},  {1, 1, 2101, 1},  {1, 0, 2000, 1},
      {1, -1, 2000, 1}, {29, 2, 2100, 1},  {29, 2, 2024, 0}, {30, 2, 2024, 1}, {29, 2, 2023, 1},
      {28, 2, 2023, 0}, {-1, 5, 2000, 1},  {1, 1, 0, 1},
  };
  // Every month: its last day valid and the next one not, in a leap year and in another.
  const int lunghezze[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year : {2000, 1999}) {
    for (int month = 1; month <= 12; ++month) {
      int giorni = lunghezze[month - 1] + (month == 2 && year == 2000 ? 1 : 0);
      casi.push_back({1, month, year, 0});
      casi.push_back({giorni, month, year, 0});
      casi.push_back({giorni + 1, month, year, 1});
    }
  }
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.month) + "/" +
                 std::to_string(c.year));
    Screen s;
    // Starts away from column 5, row 17, so that the move is seen for refused dates as well.
    s.move(60, 3);
    EXPECT_EQ(datecontr(s, c.day, c.month, c.year), c.invalid);
    EXPECT_EQ(s.col(), 5);
    EXPECT_EQ(s.row(), 17);
  }
}

// A scratch folder standing for drive C:.
class Xpdesk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Links in the scratch path are resolved here, since controlla_dopo compares folder names as
    // plain text.
    c_ = fs::weakly_canonical(cartella_.percorso()).string();
    ASSERT_TRUE(console::map_drive('C', c_));
    // A known word, so that a test can tell a path left alone from one written by xpdesk.
    std::strcpy(path, "prima");
  }
  void TearDown() override { console::map_drive('C', "/"); }

  // Makes the entries (a trailing "/" for a folder) inside the folder dove.
  void prepara(const std::string& dove, const std::vector<std::string>& voci) {
    fs::create_directories(c_ + "/" + dove);
    for (const std::string& v : voci) {
      if (!v.empty() && v.back() == '/')
        fs::create_directory(c_ + "/" + dove + "/" + v);
      else
        prova::scrivi(c_ + "/" + dove + "/" + v, "x");
    }
  }

  // After the call: C: current, dove its current folder and the process's, no 1.txt left.
  void controlla_dopo(const std::string& dove) {
    const std::string atteso = dove.empty() ? c_ : c_ + "/" + dove;
    EXPECT_EQ(console::current_drive(), 'C');
    EXPECT_EQ(console::drive_folder('C'), atteso);
    EXPECT_EQ(prova::qui(), atteso);
    EXPECT_FALSE(prova::esiste(atteso + "/1.txt"));
  }

  prova::Cartella cartella_;
  std::string c_;
};

TEST_F(Xpdesk, FirstWordOfTheListingNotBeginningWithAlluse) {
  struct Caso {
    const char* nome;
    std::string cartella;
    std::vector<std::string> voci;
    std::string atteso;
  };
  const std::string lungo(150, 'L');
  // The listing is in name order, with a 1.txt just made by the redirection coming last: hence
  // ADMINI~1 in the first case, and 1.txt where no other name remains. A 1.txt already there sorts
  // first instead. Words, not lines, are read: "ALLUSE~X Y" gives ALLUSE~X, which is skipped, then
  // Y.
  const Caso casi[] = {
      {"users", "docume~1", {"ALLUSE~1/", "ADMINI~1/"}, "ADMINI~1"},
      {"skips every ALLUSE~", "docume~1", {"ALLUSE~1/", "ALLUSE~2", "ZETA~1/"}, "ZETA~1"},
      {"only ALLUSE~ names", "docume~1", {"ALLUSE~1/", "ALLUSE~2/"}, "1.txt"},
      {"empty folder", "docume~1", {}, "1.txt"},
      {"folder name in another case", "DOCUME~1", {"GUEST/"}, "GUEST"},
      {"lower-case alluse~ is a name", "docume~1", {"alluse~1/"}, "alluse~1"},
      {"a blank splits a name", "docume~1", {"ALLUSE~1", "ALLUSE~X Y"}, "Y"},
      {"an old 1.txt keeps its place", "docume~1", {"1.txt", "ZETA"}, "1.txt"},
      {"long name cut at 99", "docume~1", {lungo}, std::string(99, 'L')},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // Both spellings go, so that a case finds no folder or entries of the one before.
    fs::remove_all(c_ + "/docume~1");
    fs::remove_all(c_ + "/DOCUME~1");
    prepara(c.cartella, c.voci);
    xpdesk();
    EXPECT_EQ(std::string(path), c.atteso);
    EXPECT_EQ(path[kPath - 1], '\0');
    controlla_dopo(c.cartella);
  }
}

// cd docume~1 fails here, and xpdesk goes on without looking at the result, so the listing, its
// 1.txt and the delete all fall in the root.
TEST_F(Xpdesk, WithoutDocume1ListsTheRootOfC) {
  prepara("", {"boot/", "etc/", "ZZZ"});
  xpdesk();
  // "ZZZ" sorts before the lower-case names.
  EXPECT_STREQ(path, "ZZZ");
  controlla_dopo("");
}

TEST_F(Xpdesk, LeavesPathWhenTheListingCannotBeMade) {
  // A folder named 1.txt: the listing cannot be written nor read.
  prepara("docume~1", {"1.txt/", "ADMINI~1/"});
  xpdesk();
  EXPECT_STREQ(path, "prima");
  // controlla_dopo does not fit here, because it requires that nothing named 1.txt is left.
  EXPECT_EQ(console::drive_folder('C'), c_ + "/docume~1");
  EXPECT_TRUE(fs::is_directory(c_ + "/docume~1/1.txt"));
}

// The first command of xpdesk, cd\, runs before c: and so acts on the drive current at the time,
// here D:, taking it from sub to its root.
TEST_F(Xpdesk, AnotherCurrentDriveIsLeftAtItsRoot) {
  prova::Cartella d;
  const std::string radice = fs::weakly_canonical(d.percorso()).string();
  fs::create_directory(radice + "/sub");
  ASSERT_TRUE(console::map_drive('D', radice));
  ASSERT_EQ(console::run_command("d:"), 0);
  ASSERT_EQ(console::run_command("cd sub"), 0);
  ASSERT_EQ(console::drive_folder('D'), radice + "/sub");
  prepara("docume~1", {"ADMINI~1/"});
  xpdesk();
  EXPECT_STREQ(path, "ADMINI~1");
  EXPECT_EQ(console::drive_folder('D'), radice);
  controlla_dopo("docume~1");
}

}  // namespace
}  // namespace schermo
