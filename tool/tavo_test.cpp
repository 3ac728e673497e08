/*
 * Drives the whole tool through a scripted console and compares every screen it waits on, its exit
 * status and the files it leaves. The expected screens are built first: the menu from an empty
 * panel, then the help and error screens by overwriting a copy of the menu, as the tool draws
 * them. Each test makes a Corsa, changes its scratch directory if needed, and only then calls
 * esegui, because file names are relative and the tool empties "dir3.txt" before the menu. The
 * console records one screen for each key read and supplies ESC once the scripted keys run out, so
 * the screen counts follow from the keys.
 */
#include "tool/tavo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/prova.h"

namespace tavo {
namespace {

using Schermata = std::vector<std::string>;

// Pads to the 80 columns of a console row. The subtraction is unsigned, so a longer text would
// wrap round to a huge count and make std::string throw.
std::string riga(const std::string& testo) { return testo + std::string(80 - testo.size(), ' '); }
// Border, blank, 76 columns of text and border make 79 columns; riga adds the blank 80th. A text
// may be at most 76 characters long.
std::string dentro(const std::string& testo) {  // a panel row with text from column 3
  return riga("\xBA " + testo + std::string(76 - testo.size(), ' ') + "\xBA");
}

// The panel with these texts at column 3 of its rows.
Schermata pannello(const std::vector<std::pair<int, std::string>>& testi) {
  const std::string pieno(77, '\xCD');
  Schermata s;
  s.push_back(riga("\xC9" + pieno + "\xBB"));
  // 23 blanks, the 24 characters of the title and 30 blanks fill the 77 columns between the
  // borders.
  s.push_back(riga("\xBA" + std::string(23, ' ') + "CONFRONTO DIRECTORY v1.1" +
                   std::string(30, ' ') + "\xBA"));
  s.push_back(riga("\xCC" + pieno + "\xB9"));
  for (int r = 4; r <= 19; ++r) s.push_back(dentro(""));
  s.push_back(riga("\xC8" + pieno + "\xBC"));
  for (int r = 21; r <= 25; ++r) s.push_back(riga(""));
  // Rows count from 1 and the vector from 0. The whole row is rebuilt with its borders, so r must
  // lie between 4 and 19 or a line of the frame would be lost.
  for (const auto& [r, testo] : testi) s[r - 1] = dentro(testo);
  return s;
}

// Must stay above kAiuto, which copies it during static initialisation; objects in one source file
// are initialised in the order they are defined.
const Schermata kMenu = pannello({
    {5, "Il programma confronter\x85 i file 'dir.txt' e 'dir2.txt'"},
    {7, "Scegliere fra le opzioni"},
    {9, "1.   Confronta e scrivi solo il risultato in 'dir3.txt'"},
    {11, "2.   Crea un file log con i passi del confronto"},
    {13, "?.   Per maggiori informazioni"},
    {15, "ESC. Esci"},
});

// Pads to a field of larghezza columns, the trailing blanks that wipe older text on the row. The
// text must not be longer than the field.
std::string a(const std::string& testo, std::size_t larghezza) {
  return testo + std::string(larghezza - testo.size(), ' ');
}

const Schermata kAiuto = [] {
  Schermata s = kMenu;
  // Overwrites from column 3 as many characters as the text has, so the row keeps its 80 columns
  // and whatever lies beyond the text survives, the right border included.
  auto sopra = [&](int r, const std::string& testo) { s[r - 1].replace(2, testo.size(), testo); };
  sopra(5, a("tavo - CONFRONTO DIRECTORY v1.1, un progetto libero", 65));
  sopra(7, "Copiare nella directory del programma 'tavo.exe' i due file testo");
  sopra(8, "contenenti l'elenco dei file presenti nelle due directory da confrontare");
  sopra(9, "(creati con il programma 'lemrosta': dir.txt per la prima directory e");
  sopra(10, "'dir2.txt' per la seconda. Il programma creer\x85 un file 'dir3.txt'");
  sopra(11, "contenente l'elenco dei file presenti nella prima direcotry ma NON nella");
  sopra(12, "seconda.");
  // The 57 blanks wipe the menu's "?." entry from row 13; row 15 loses its "ESC." entry the same
  // way.
  sopra(13, std::string(57, ' '));
  sopra(14, a("https://tavo.example.org/", 57));
  sopra(15, std::string(57, ' '));
  sopra(16, a("Premere un tasto per tornare al menu . . .", 57));
  return s;
}();

// Starts from an empty panel, not from the menu, because the completion screen redraws the frame
// before it prints its two lines.
Schermata fine(const std::string& messaggio) {
  return pannello({{5, messaggio}, {7, "Premere un tasto per uscire . . ."}});
}

// The message and the prompt replace rows 5 and 7, and blanks the other four menu rows. A width of
// 55 is just enough to cover the longest menu text, the one on row 9; the frame around them stays.
Schermata errore_su_menu(const std::string& messaggio) {
  Schermata s = kMenu;
  for (auto [r, testo] :
       std::vector<std::pair<int, std::string>>{{5, messaggio},
                                                {7, "Premere un tasto per uscire . . ."},
                                                {9, ""},
                                                {11, ""},
                                                {13, ""},
                                                {15, ""}})
    s[r - 1].replace(2, 55, a(testo, 55));
  return s;
}

const Schermata kVuoto(25, std::string(80, ' '));

// Runs the tool with these keys in a scratch directory holding two small lists.
struct Corsa {
  explicit Corsa(std::string tasti) : con(std::move(tasti)) {
    prova::scrivi("dir.txt", "A.TXT\r\nB.TXT\r\n");
    prova::scrivi("dir2.txt", "a.txt\r\nc.txt\r\n");
  }
  int esegui() { return tavo::esegui(con); }
  prova::Cartella cartella;
  prova::Tastiera con;
};

TEST(Tavo, MenuShowsItsRowsAndEscEndsWithStatusOne) {
  Corsa c("\x1b");
  prova::scrivi("tavo.log", "earlier log");
  prova::scrivi("dir3.txt", "earlier result");
  EXPECT_EQ(c.esegui(), 1);
  ASSERT_EQ(c.con.schermate.size(), 1u);
  EXPECT_EQ(c.con.schermate[0], kMenu);
  EXPECT_EQ(c.con.screen().row_text(5), riga(""));  // cleared on the way out
  // Emptied even though the user quit, since the result file is created before the menu; the log
  // is created only after choice 2.
  EXPECT_EQ(prova::leggi("dir3.txt"), "");
  EXPECT_EQ(prova::leggi("tavo.log"), "earlier log");
  EXPECT_TRUE(c.con.messaggi.empty());
}

// Three screens: '?' at the menu, a first ESC that only leaves the help, and a second one at the
// redrawn menu that quits.
TEST(Tavo, HelpScreenIsDrawnOverTheMenu) {
  Corsa c("?");
  EXPECT_EQ(c.esegui(), 1);
  ASSERT_EQ(c.con.schermate.size(), 3u);
  EXPECT_EQ(c.con.schermate[1], kAiuto);
}

TEST(Tavo, HelpScreenColoursItsCreditAndWebRows) {
  Corsa c("?");
  c.esegui();
  ASSERT_GE(c.con.attributi.size(), 2u);
  const std::string& credito = c.con.attributi[1][4];
  const std::string& sito = c.con.attributi[1][13];
  const std::string normale(1, static_cast<char>(console::kDefaultAttribute));
  // The border and the blank before the text keep the default attribute, then 65 coloured cells
  // and 13 default ones complete the 80. The web row adds up likewise: 2 + 57 + 21. The colour
  // therefore covers the padding too.
  EXPECT_EQ(credito, normale + normale + std::string(65, '\x2A') + std::string(13, normale[0]));
  EXPECT_EQ(sito, normale + normale + std::string(57, '\x0A') + std::string(21, normale[0]));
  for (int r : {7, 8, 16}) EXPECT_EQ(c.con.attributi[1][r - 1], std::string(80, normale[0])) << r;
}

TEST(Tavo, AnyKeyAtTheHelpScreenOnlyRedrawsTheMenu) {
  for (std::string tasto : {"\x1b", "1", "2", "x", "?"}) {
    SCOPED_TRACE(tasto);
    Corsa c("?" + tasto);
    EXPECT_EQ(c.esegui(), 1);  // the ESC that follows the keys
    ASSERT_EQ(c.con.schermate.size(), 3u);
    EXPECT_EQ(c.con.schermate[0], kMenu);
    EXPECT_EQ(c.con.schermate[1], kAiuto);
    EXPECT_EQ(c.con.schermate[2], kMenu);
    EXPECT_FALSE(prova::esiste("tavo.log"));
  }
}

// Each code of the pair is a separate key read and so adds a screen: F1 gives a menu for the 0,
// one for 0x3B and one for the ESC that follows.
TEST(Tavo, ExtendedKeysArriveAsTwoCodesEachHandledOnItsOwn) {
  struct Caso {
    const char* nome;
    std::string tasti;
    int stato;
    std::vector<const Schermata*> schermate;
  };
  // The table holds pointers, so this screen needs a name and must outlive the loop below.
  const Schermata fine1 = fine("Confronto effettuato con successo");
  // The strings are given their length because they contain a zero byte, at which a plain literal
  // would be cut short. A null screen is counted but not compared.
  const Caso casi[] = {
      {"F1 at the menu only redraws", std::string("\0\x3b", 2), 1, {&kMenu, &kMenu, &kMenu}},
      {"scan code 0x31 acts as '1'", std::string("\0\x31", 2), 0, {&kMenu, &kMenu, &fine1}},
      {"scan code 0x1B acts as ESC", std::string("\0\x1b", 2), 1, {&kMenu, &kMenu}},
      {"at the help screen the 0 is its key and 0x3F shows help again",
       std::string("?\0\x3f", 3),
       1,
       {&kMenu, &kAiuto, &kMenu, &kAiuto, &kMenu}},
      {"at the help screen then 0x32 acts as '2'",
       std::string("?\0\x32", 3),
       0,
       {&kMenu, &kAiuto, &kMenu, nullptr}},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Corsa c(caso.tasti);
    EXPECT_EQ(c.esegui(), caso.stato);
    ASSERT_EQ(c.con.schermate.size(), caso.schermate.size());
    for (std::size_t i = 0; i < caso.schermate.size(); ++i)
      if (caso.schermate[i]) {
        EXPECT_EQ(c.con.schermate[i], *caso.schermate[i]) << i;
      }
  }
}

TEST(Tavo, OtherKeysRedrawTheMenu) {
  Corsa c("x\r ");
  EXPECT_EQ(c.esegui(), 1);
  ASSERT_EQ(c.con.schermate.size(), 4u);
  for (const Schermata& s : c.con.schermate) EXPECT_EQ(s, kMenu);
}

TEST(Tavo, ChoiceOneCompletesWithoutTouchingTheLog) {
  Corsa c("1");
  EXPECT_EQ(c.esegui(), 0);
  ASSERT_EQ(c.con.schermate.size(), 2u);
  EXPECT_EQ(c.con.schermate[1], fine("Confronto effettuato con successo"));
  EXPECT_EQ(c.con.screen().row_text(5), riga(""));
  EXPECT_FALSE(prova::esiste("tavo.log"));
  EXPECT_TRUE(prova::esiste("dir3.txt"));
}

TEST(Tavo, ChoiceTwoCreatesTheLogAndSaysSo) {
  Corsa c("2");
  prova::scrivi("tavo.log", "earlier log");
  EXPECT_EQ(c.esegui(), 0);
  ASSERT_EQ(c.con.schermate.size(), 2u);
  EXPECT_EQ(c.con.schermate[1], fine("Confronto effettuato con successo file 'tavo.log' creato"));
  EXPECT_NE(prova::leggi("tavo.log"), "earlier log");
}

// A failure to create "dir3.txt" is known before the menu but kept until a choice is made, so both
// files give two screens, the menu and then the error.
TEST(Tavo, ErrorScreensCoverTheMenuAndEndWithStatusOne) {
  struct Caso {
    const char* nome;
    const char* tasti;
    const char* bloccato;  // made a directory so that it cannot be created
    const char* messaggio;
  } casi[] = {
      {"log cannot be created", "2", "tavo.log", "Impossibile creare il file tavo.log!"},
      {"result cannot be created, choice 1", "1", "dir3.txt",
       "Impossibile creare il file dir3.txt!"},
      {"result cannot be created, choice 2", "2", "dir3.txt",
       "Impossibile creare il file dir3.txt!"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Corsa c(caso.tasti);
    // Comes after Corsa is built, so that the directory is made in the scratch folder, and before
    // esegui, which would otherwise create the file.
    std::filesystem::create_directory(caso.bloccato);
    EXPECT_EQ(c.esegui(), 1);
    ASSERT_EQ(c.con.schermate.size(), 2u);
    EXPECT_EQ(c.con.schermate[1], errore_su_menu(caso.messaggio));
    EXPECT_EQ(c.con.messaggi, std::vector<std::string>{caso.messaggio});
    EXPECT_EQ(c.con.screen().row_text(5), riga(""));
  }
}

// Only the completion and error screens drop the keys typed before them, so that they are seen;
// the menu and the help screen keep them (a quick '?' then ESC still works).
TEST(Tavo, FinalScreensDropTypedAheadKeysAndTheMenuKeepsThem) {
  // In the first case '?', 'x' and '1' are read before the drop, hence 3; 'x' closes the help, and
  // the ESC left over must not dismiss the completion screen. Quitting with ESC drops nothing,
  // hence the empty list.
  struct Caso {
    const char* nome;
    const char* tasti;
    const char* bloccato;  // made a directory, or nullptr
    std::vector<std::size_t> scarti;
    int stato;
  } casi[] = {
      {"help, then choice 1", "?x1\x1b", nullptr, {3}, 0},
      {"an error screen", "1x", "dir3.txt", {1}, 1},
      {"ESC at the menu", "?\x1b\x1b", nullptr, {}, 1},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Corsa c(caso.tasti);
    if (caso.bloccato) std::filesystem::create_directory(caso.bloccato);
    EXPECT_EQ(c.esegui(), caso.stato);
    EXPECT_EQ(c.con.scarti, caso.scarti);
    // The final screen waited for a key of its own: the keys typed ahead were dropped.
    if (!caso.scarti.empty()) {
      // One screen for each key read before the drop, plus the final one: 3 + 1 = 4 in the first
      // case.
      EXPECT_EQ(c.con.schermate.size(), caso.scarti.back() + 1);
    }
  }
}

// The creation has already failed when the menu appears, but ESC returns before the kept message
// is shown.
TEST(Tavo, ResultCreationFailureStillQuitsQuietlyOnEsc) {
  Corsa c("\x1b");
  std::filesystem::create_directory("dir3.txt");
  EXPECT_EQ(c.esegui(), 1);
  EXPECT_TRUE(c.con.messaggi.empty());
}

// Both the log and the first list would fail here; the single message shows that the log is
// created before the lists are opened.
TEST(Tavo, LogCreationFailureComesBeforeAnyListIsRead) {
  Corsa c("2");
  std::filesystem::remove("dir.txt");
  std::filesystem::create_directory("tavo.log");
  EXPECT_EQ(c.esegui(), 1);
  EXPECT_EQ(c.con.messaggi, std::vector<std::string>{"Impossibile creare il file tavo.log!"});
}

}  // namespace
}  // namespace tavo
