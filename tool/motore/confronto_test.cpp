#include "tool/motore/confronto.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/passata.h"
#include "tests/prova.h"
#include "tool/motore/fili.h"
#include "tool/motore/guasto.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/temporaneo.h"

namespace tavo {
namespace {

using console::TextReader;
using console::TextWriter;
using prova::Esito;
using prova::scrivi_elenchi;

// The shared runner, with the creation of the outputs checked.
Esito esegui(char scelta, const Limiti& limiti) {
  // As the program does (tool/main.cpp): a pass that ends before a test's thread has written
  // all of a pipe shows as that pass's failure, not as the test process killed.
  static const bool senza_sigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)senza_sigpipe;
  Esito e = prova::esegui_confronto(scelta, limiti);
  EXPECT_TRUE(e.creati);
  return e;
}

// The ways the pass can run: the second list held (in one block or in tiny blocks of the
// first list) and streamed from the file.
struct Modo {
  const char* nome;
  Limiti limiti;
};
const Modo kModi[] = {
    {"held", Limiti{}},
    {"held, first list in blocks of 3 bytes", Limiti{.blocco = 3}},
    {"streamed", Limiti{.via = Via::flusso}},
    {"first list held", Limiti{.via = Via::prefissi}},
    {"sorted outside, many runs", Limiti{.corsa = 64, .ventaglio = 2, .via = Via::esterno}},
};

// Runs the pass on the lists of the current folder with con and avanzamento, as the flow
// does; the error it ended on, if any. A pass that ends well has closed its outputs whole.
std::optional<Errore> fine_con(console::Console& con, Avanzamento& avanzamento, char scelta,
                               const Limiti& limiti) {
  TextReader elenco1;
  EXPECT_TRUE(apri_elenco(elenco1, "dir.txt"));
  TextWriter risultato, registro;
  EXPECT_TRUE(risultato.create("dir3.txt"));
  EXPECT_TRUE(registro.create("tavo.log"));
  try {
    confronto(con, elenco1, risultato, &registro, scelta, limiti, &avanzamento);
  } catch (const Guasto& g) {
    return g.errore();
  }
  EXPECT_TRUE(risultato.close() && registro.close());
  return std::nullopt;
}

std::string o2(int quale, char c) { return sforamento(quale, static_cast<unsigned char>(c)); }

TEST(Confronto, WorkedExample) {
  for (const Modo& modo : kModi) {
    SCOPED_TRACE(modo.nome);
    prova::Cartella cartella;
    scrivi_elenchi("A.TXT\r\nB.TXT\r\n", "a.txt\r\nc.txt\r\n");
    const Esito e = esegui('2', modo.limiti);
    EXPECT_EQ(e.stato, 0);
    EXPECT_TRUE(e.chiusi);
    EXPECT_EQ(e.dir3, "b.txt\r\n");
    EXPECT_EQ(e.log,
              "a.txt-a.txt\t\t match!\r\n"
              "a.txt-c.txt\r\n"
              "a.txt-\r\n"
              "b.txt-a.txt\r\n"
              "b.txt-c.txt\r\n"
              "b.txt-\r\n"
              "\r\n"
              "-a.txt\t\t match!\r\n"
              "-c.txt\t\t match!\r\n"
              "-\r\n");
    EXPECT_EQ(e.diagnostiche, "");
  }
}

// Every phase's last report says its whole list done (byte = totale), and the pass ends on the
// answering of "dir.txt", all of its records counted, whatever the way of comparing.
TEST(Confronto, ProgressEndsEachPhaseWhole) {
  struct Ascolto : Avanzamento {
    void avanza(const Progresso& p) override { visti.push_back(p); }
    std::vector<Progresso> visti;
  };
  for (const Modo& modo : kModi) {
    for (const char scelta : {'1', '2'}) {
      if (scelta == '2' && (modo.limiti.via == Via::prefissi || modo.limiti.via == Via::esterno))
        continue;  // ways of choice '1' only
      SCOPED_TRACE(std::string(modo.nome) + ", choice " + scelta);
      prova::Cartella cartella;
      scrivi_elenchi("A.TXT\r\nB.TXT\r\nc", "a.txt\r\nc.txt\r\n");
      Ascolto ascolto;
      EXPECT_EQ(prova::esegui_confronto(scelta, modo.limiti, &ascolto).stato, 0);
      ASSERT_FALSE(ascolto.visti.empty());
      for (std::size_t i = 0; i < ascolto.visti.size(); ++i) {
        const Progresso& p = ascolto.visti[i];
        EXPECT_LE(p.byte, p.totale == 0 ? p.byte : p.totale);
        const bool ultimo_della_fase =
            i + 1 == ascolto.visti.size() || ascolto.visti[i + 1].fase != p.fase;
        if (ultimo_della_fase) {
          EXPECT_EQ(p.byte, p.totale) << "phase " << static_cast<int>(p.fase);
        }
      }
      const Progresso& fine = ascolto.visti.back();
      EXPECT_EQ(fine.fase, Fase::confronto);
      EXPECT_EQ(fine.totale, 15u);
      EXPECT_EQ(fine.nomi, 3u);
    }
  }
}

TEST(Confronto, EdgeCases) {
  const std::string k120(120, 'K');
  struct Caso {
    const char* nome;
    std::string dir;
    std::string dir2;
    std::string dir3;
    std::optional<std::string> log;
    std::string diagnostiche;
  } casi[] = {
      {"identical lists in another case", "Alfa.TXT\r\nbeta\r\n", "ALFA.txt\r\nBETA\r\n", "",
       std::nullopt, ""},
      {"two empty lists: one empty line", "", "", "\r\n", "-\r\n\r\n", ""},
      {"empty second list", "File\r\n\r\nX\r\n", "", "file\r\nx\r\n\r\n",
       "file-\r\n\r\n-\t\t match!\r\nx-\r\n\r\n-\r\n\r\n", ""},
      {"empty first list", "", "a\r\nb\r\n", "", "-a\t\t match!\r\n-b\t\t match!\r\n-\r\n", ""},
      {"a name that begins a longer one is found", "file\r\n", "file1.txt\r\n", "",
       "file-file1.txt\t\t match!\r\nfile-\r\n-file1.txt\t\t match!\r\n-\r\n", ""},
      {"a longer name than the second list's is not", "file1.txt\r\n", "file\r\n", "file1.txt\r\n",
       std::nullopt, ""},
      {"last line without a line end: no extra cycle", "a\r\nzz", "a\r\n", "zz\r\n",
       "a-a\t\t match!\r\na-\r\nzz-a\r\nzz-\r\n\r\n", ""},
      {"a line of 120 characters: 99, then the last 20", k120 + "\r\n", "x\r\n",
       std::string(99, 'k') + "\r\n" + std::string(20, 'k') + "\r\n", std::nullopt, o2(1, 'K')},
      {"the 100th character of a cut record takes no part", std::string(99, 'a') + "Z\r\n",
       std::string(99, 'a') + "\r\n", "", std::nullopt,
       o2(1, 'Z') + o2(2, '\n') + o2(2, '\n') + o2(2, '\n')},
      {"a long line of the second list: its diagnostic once per cycle", "a\r\nb\r\n",
       std::string(100, 'X') + "\r\n", "a\r\nb\r\n", std::nullopt,
       o2(2, 'X') + o2(2, 'X') + o2(2, 'X')},
      {"a second list that starts with Ctrl-Z is empty", "a\r\n",
       "\x1A"
       "a\r\n",
       "a\r\n\r\n", "a-\r\n\r\n-\r\n\r\n", ""},
      {"0xFF ends the second list", "b\r\n",
       "a\r\n\xFF"
       "b\r\n",
       "b\r\n", std::nullopt, ""},
      {"byte order marks are not part of the first names",
       "\xEF\xBB\xBF"
       "Abc\r\n",
       "\xEF\xBB\xBF"
       "abc\r\n",
       "", std::nullopt, ""},
      {"letters after a NUL keep their case", std::string("a\0B\r\n", 5),
       std::string("A\0b\r\n", 5), std::string("a\0B\r\n", 5), std::nullopt, ""},
      {"a name that ends in a NUL begins a longer one, past a shorter one",
       std::string("AB\0\r\n", 5), std::string("ab\r\nab\0c\r\n", 9), "", std::nullopt, ""},
      {"what an earlier record left in the buffer decides nothing", "abcd\r\n", "zbcd\r\nab\r\n",
       "abcd\r\n", std::nullopt, ""},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    for (const Modo& modo : kModi) {
      SCOPED_TRACE(modo.nome);
      for (char scelta : {'1', '2'}) {
        SCOPED_TRACE(scelta);
        prova::Cartella cartella;
        scrivi_elenchi(caso.dir, caso.dir2);
        const Esito e = esegui(scelta, modo.limiti);
        EXPECT_EQ(e.stato, 0);
        EXPECT_EQ(e.dir3, caso.dir3);
        if (scelta == '2' && caso.log) {
          EXPECT_EQ(e.log, *caso.log);
        }
        EXPECT_EQ(e.diagnostiche, caso.diagnostiche);
      }
    }
  }
}

TEST(Confronto, ListsThatCannotBeOpened) {
  struct Caso {
    const char* nome;
    const char* dir;  // nullptr: missing; "/": a directory
    const char* dir2;
    const char* messaggio;
  } casi[] = {
      {"no dir.txt", nullptr, "a\r\n", "Impossibile aprire il file dir.txt!"},
      {"no dir2.txt", "a\r\n", nullptr, "Impossibile aprire il file dir2.txt!"},
      {"neither", nullptr, nullptr, "Impossibile aprire i file dir.txt e dir2.txt!"},
      {"dir.txt a directory", "/", "a\r\n", "Impossibile aprire il file dir.txt!"},
      {"dir2.txt a directory", "a\r\n", "/", "Impossibile aprire il file dir2.txt!"},
      {"both directories", "/", "/", "Impossibile aprire i file dir.txt e dir2.txt!"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    for (const Modo& modo : kModi) {
      SCOPED_TRACE(modo.nome);
      prova::Cartella cartella;
      for (auto [nome, byte] : {std::pair{"dir.txt", caso.dir}, {"dir2.txt", caso.dir2}}) {
        if (!byte) continue;
        if (std::string(byte) == "/")
          std::filesystem::create_directory(nome);
        else
          prova::scrivi(nome, byte);
      }
      const Esito e = esegui('2', modo.limiti);
      EXPECT_EQ(e.stato, 1);
      EXPECT_EQ(e.messaggi, std::vector<std::string>{caso.messaggio});
      EXPECT_EQ(e.dir3, "");
      EXPECT_EQ(e.log, "");
    }
  }
}

TEST(Confronto, ASecondListChangedBetweenItsReadsGivesNoResult) {
  // A second list read more than once is read through the descriptor opened first, and each
  // read after the first belongs to the same file: replaced, cut, grown or touched between
  // two reads (streamed: after the first record; held in vain: while it is held), the pass
  // ends on the error.
  std::string dir = std::string(120, 'L') + "\r\n", dir2;
  for (int i = 0; i < 400; ++i) {
    dir += "presente_" + std::to_string(i) + "\r\n";
    dir2 += "PRESENTE_" + std::to_string(i * 2) + "\r\n";
  }
  // Long enough for its log to be made by pieces on several threads.
  std::string dir2_lungo;
  for (int i = 0; i < 150000; ++i) dir2_lungo += "PRESENTE_" + std::to_string(i * 2) + "\r\n";
  struct Caso {
    const char* nome;
    void (*cambia)();
  } casi[] = {
      {"replaced",
       [] {
         prova::scrivi("nuovo.txt", "x\r\n"), std::filesystem::rename("nuovo.txt", "dir2.txt");
       }},
      {"cut", [] { std::filesystem::resize_file("dir2.txt", 3); }},
      {"appended to",
       [] { std::ofstream("dir2.txt", std::ios::binary | std::ios::app) << "y\r\n"; }},
      {"touched",
       [] {
         std::filesystem::last_write_time(
             "dir2.txt", std::filesystem::last_write_time("dir2.txt") + std::chrono::seconds(1));
       }},
  };
  struct ModoLetture {
    const char* nome;
    char scelta;
    Limiti limiti;
    bool tenendo;        // changed while it is held, else after the first record was answered
    bool lungo = false;  // dir2_lungo
  };
  const ModoLetture modi[] = {
      {"streamed", '1', Limiti{.blocco = 1, .via = Via::flusso}, false},
      {"streamed, with the log", '2', Limiti{.blocco = 1, .via = Via::flusso}, false},
      {"streamed, with the log by pieces on threads", '2', Limiti{.blocco = 1, .via = Via::flusso},
       false, true},
      {"too large to hold, then the first list held", '1',
       Limiti{.tetto = 1000, .via = Via::prefissi}, true},
      {"too large to hold, then sorted outside", '1',
       Limiti{.corsa = 64, .tetto = 1000, .via = Via::esterno}, true},
  };
  // Changes the file once: when its hold is first reported, or at the first diagnostic, that of
  // the first record.
  struct Cambia : prova::Tastiera, Avanzamento {
    const Caso* caso = nullptr;
    bool tenendo = false;
    bool fatto = false;
    void cambia() {
      if (fatto) return;
      fatto = true;
      // Past the coarsest clock tick of a file system's times.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      caso->cambia();
    }
    void avanza(const Progresso& p) override {
      if (tenendo && p.fase == Fase::secondo) cambia();
    }
    void diagnostic(std::string_view) override {
      if (!tenendo) cambia();
    }
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    for (const ModoLetture& modo : modi) {
      SCOPED_TRACE(modo.nome);
      prova::Cartella cartella;
      scrivi_elenchi(dir, modo.lungo ? dir2_lungo : dir2);
      Cambia con;
      con.caso = &caso;
      con.tenendo = modo.tenendo;
      EXPECT_EQ(fine_con(con, con, modo.scelta, modo.limiti), Errore::cambiato2);
      EXPECT_TRUE(con.fatto);
    }
  }
}

TEST(Confronto, WriteErrorsEndTheRun) {
  // Enough unmatched names to fill the output blocks many times over.
  std::string dir;
  const int kNomi = 80000;
  for (int i = 0; i < kNomi; ++i) dir += "nome_del_file_" + std::to_string(i) + ".txt\r\n";
  struct Caso {
    const char* nome;
    char scelta;
    const char* pieno;  // the file that is a link to /dev/full
    const char* messaggio;
  } casi[] = {
      {"result, choice 1", '1', "dir3.txt", "Errore di scrittura sul file dir3.txt!"},
      {"result, choice 2", '2', "dir3.txt", "Errore di scrittura sul file dir3.txt!"},
      {"log", '2', "tavo.log", "Errore di scrittura sul file tavo.log!"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    // The ways share the path of a failed write: the held way shows it for both choices, the
    // external way for choice '1' (with choice '2' it would read "dir2.txt" again for every
    // record: slow, and the same path).
    for (const Modo& modo : {kModi[0], kModi[4]}) {
      if (caso.scelta == '2' && modo.limiti.via != std::nullopt) continue;
      SCOPED_TRACE(modo.nome);
      prova::Cartella cartella;
      scrivi_elenchi(dir, std::string(100, 'z') + "\r\n");
      std::filesystem::create_symlink("/dev/full", caso.pieno);
      const Esito e = esegui(caso.scelta, modo.limiti);
      EXPECT_EQ(e.stato, 1);
      EXPECT_EQ(e.messaggi, std::vector<std::string>{caso.messaggio});
      EXPECT_FALSE(e.chiusi);
      // The run stopped early: not every cycle printed its diagnostic. (With choice '1' a block
      // of the first list is answered as a whole.)
      if (caso.scelta == '2') {
        EXPECT_LT(e.diagnostiche.size(), (kNomi + 1) * o2(2, 'z').size());
      }
    }
  }
}

TEST(Confronto, SmallOutputToAFullDiskFailsAtTheClose) {
  for (const Modo& modo : kModi) {
    SCOPED_TRACE(modo.nome);
    prova::Cartella cartella;
    scrivi_elenchi("a\r\n", "b\r\n");
    std::filesystem::create_symlink("/dev/full", "dir3.txt");
    const Esito e = esegui('1', modo.limiti);
    EXPECT_EQ(e.stato, 0);
    EXPECT_FALSE(e.chiusi);
  }
}

// A random list whose lines hit every reading rule: lengths around 0, 100 and 200, CR, LF,
// Ctrl-Z, 0xFF, NUL, A to Z and bytes from 0x80; names often begin one another.
std::string elenco_a_caso(std::mt19937& gen, const std::vector<std::string>& radici) {
  const std::string comuni = std::string("aAbB\x80\xE9", 6);
  const std::string rari = std::string("\r\n\x1A\xFF\0", 5);
  const int lunghezze[] = {0, 1, 2, 3, 98, 99, 100, 101, 199, 200};
  std::string out;
  if (gen() % 10 == 0) out += "\xEF\xBB\xBF";
  const int righe = static_cast<int>(gen() % 10);
  for (int i = 0; i < righe; ++i) {
    std::string riga;
    if (!radici.empty() && gen() % 2) {
      riga = radici[gen() % radici.size()];
      riga.resize(gen() % 3 == 0 ? riga.size() : std::min<std::size_t>(riga.size(), gen() % 5));
    }
    const int n = lunghezze[gen() % std::size(lunghezze)];
    while (static_cast<int>(riga.size()) < n)
      riga.push_back(gen() % 60 == 0 ? rari[gen() % rari.size()] : comuni[gen() % comuni.size()]);
    for (char& c : riga)
      if (gen() % 4 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += riga;
    const unsigned fine = gen() % 6;
    if (i + 1 < righe || fine > 1) out += fine == 0 ? "\n" : fine == 1 ? "\r\r\n" : "\r\n";
  }
  return out;
}

std::vector<std::string> righe_di(const std::string& elenco) {
  std::vector<std::string> out;
  std::string riga;
  for (char c : elenco) {
    if (c == '\n') {
      out.push_back(riga);
      riga.clear();
    } else if (c != '\r') {
      riga.push_back(c);
    }
  }
  out.push_back(riga);
  return out;
}

// Whether an output is the expected one; else where they first differ (a diff of outputs of
// many MiB would take far longer than the test).
testing::AssertionResult stesso(const std::string& a, const std::string& atteso) {
  if (a == atteso) return testing::AssertionSuccess();
  const std::size_t i = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), atteso.size()), atteso.begin())
          .first -
      a.begin());
  const std::size_t da = i > 20 ? i - 20 : 0;
  return testing::AssertionFailure()
         << a.size() << " bytes against " << atteso.size() << ", the first difference at byte " << i
         << ": " << testing::PrintToString(a.substr(da, 60)) << " against "
         << testing::PrintToString(atteso.substr(da, 60));
}

// Runs every way of modi with scelta on the lists of the current folder, each held to atteso.
void confronta_con(char scelta, const Esito& atteso, const std::vector<Modo>& modi) {
  for (const Modo& modo : modi) {
    SCOPED_TRACE(modo.nome);
    const Esito e = esegui(scelta, modo.limiti);
    ASSERT_EQ(e.stato, atteso.stato) << scelta << testing::PrintToString(e.messaggi);
    ASSERT_TRUE(stesso(e.dir3, atteso.dir3)) << scelta;
    ASSERT_TRUE(stesso(e.log, atteso.log)) << scelta;
    ASSERT_TRUE(stesso(e.diagnostiche, atteso.diagnostiche)) << scelta;
  }
}

void confronta_con_letterale(const std::string& dir, const std::string& dir2,
                             const std::vector<Modo>& modi, const std::string& scelte = "12") {
  prova::Cartella cartella;
  scrivi_elenchi(dir, dir2);
  for (char scelta : scelte) {
    confronta_con(scelta, prova::atteso(scelta), modi);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Every way of comparing that a test can force, with sizes small enough for the lists of a
// unit test to take many blocks, runs and merge levels.
const std::vector<Modo> kOgniModo = {
    {"held", Limiti{}},
    {"held, blocks of 1", Limiti{.blocco = 1}},
    {"held, blocks of 150", Limiti{.blocco = 150}},
    {"streamed", Limiti{.via = Via::flusso}},
    {"streamed, tiny memory", Limiti{.memoria = 300, .blocco = 5}},
    {"first list held", Limiti{.blocco = 40, .via = Via::prefissi}},
    {"sorted outside", Limiti{.via = Via::esterno}},
    {"sorted outside, many runs and levels",
     Limiti{.blocco = 50, .corsa = 64, .ventaglio = 2, .via = Via::esterno}},
    {"sorted outside, fan-in 3", Limiti{.corsa = 100, .ventaglio = 3, .via = Via::esterno}},
};

TEST(Confronto, SameAsTheLiteralPassOnRandomLists) {
  std::mt19937 gen(1234);
  for (int giro = 0; giro < 300; ++giro) {
    SCOPED_TRACE(giro);
    const std::string dir = elenco_a_caso(gen, {});
    const std::string dir2 = elenco_a_caso(gen, righe_di(dir));
    confronta_con_letterale(dir, dir2, kOgniModo);
    if (HasFatalFailure()) return;
  }
}

TEST(Confronto, SameAsTheLiteralPassOnLargerLists) {
  // Enough names for the radix sort and for many blocks of the first list, sharing long
  // prefixes so that the sort and the search look past their first 16 bytes.
  std::mt19937 gen(99);
  const std::string radici[] = {"", "documento", "Documento_di_prova_numero_", std::string(60, 'r'),
                                std::string(97, 'S')};
  std::vector<std::string> nomi;
  for (int i = 0; i < 1600; ++i) {
    std::string s = radici[gen() % std::size(radici)];
    for (int k = static_cast<int>(gen() % 6); k > 0; --k) s.push_back("aB0\x80"[gen() % 4]);
    nomi.push_back(s);
  }
  std::string dir, dir2;
  for (int i = 0; i < 1500; ++i) {
    dir += nomi[gen() % nomi.size()] + "\r\n";
    std::string s = nomi[gen() % nomi.size()];
    if (gen() % 3 == 0) s.resize(s.size() / 2);
    dir2 += s + (gen() % 2 ? "x" : "") + "\r\n";
  }
  confronta_con_letterale(
      dir, dir2, {{"held, blocks of 4 KiB", Limiti{.blocco = 4096}}, {"held", Limiti{}}}, "1");
}

TEST(Confronto, LongLinesOfAFirstListSortedOutsideAsTheLiteralPass) {
  // The first read of "dir.txt" keeps its diagnostics, so that the answers need no second read,
  // while they fit their share of the budget (a 64th: 80 KiB of 5 MiB); past it, the second
  // read gives them. Long lines among names found and missing.
  std::mt19937 gen(5);
  std::string dir2;
  for (int i = 0; i < 200; ++i) dir2 += "nome_" + std::to_string(i) + "\r\n";
  for (const int lunghe : {10, 8000}) {
    SCOPED_TRACE(lunghe);
    std::string dir;
    for (int i = 0; i < lunghe; ++i) {
      dir += "Nome_" + std::to_string(gen() % 400) + "\r\n";
      dir += std::string(99 + gen() % 60, "Lx"[gen() % 2]) + "\r\n";
    }
    confronta_con_letterale(
        dir, dir2,
        {{"sorted outside", Limiti{.via = Via::esterno}},
         {"sorted outside in 5 MiB",
          Limiti{.memoria = std::size_t{5} << 20, .blocco = 40, .via = Via::esterno}}},
        "1");
  }
}

// Two lists of about 200,000 names, enough for the held list to be indexed and sorted, and
// the first list looked up, on several threads: names that begin others, copies, and case
// changes.
std::pair<std::string, std::string> elenchi_per_fili() {
  std::mt19937 gen(2024);
  const std::string radici[] = {"img_", "documento_di_prova_", "a", std::string(40, 'q'), "z."};
  auto nome = [&] {
    std::string s = radici[gen() % std::size(radici)];
    for (int k = static_cast<int>(gen() % 8); k > 0; --k) s.push_back("aB9_"[gen() % 4]);
    return s;
  };
  std::string dir, dir2;
  for (int i = 0; i < 200003; ++i) {
    std::string s = nome();
    dir2 += s + "\r\n";
    if (gen() % 4 == 0) s.resize(s.size() - gen() % (s.size() + 1));
    if (gen() % 4 == 0) s = nome();
    if (gen() % 5 == 0 && !s.empty()) s[0] = static_cast<char>(std::toupper(s[0]));
    dir += s + "\r\n";
  }
  return {dir, dir2};
}

TEST(Confronto, HeldListsLargeEnoughForThreadsAnswerAsWhenSortedOutside) {
  // Against the external sort, which the tests above hold to the literal pass.
  const auto [dir, dir2] = elenchi_per_fili();
  prova::Cartella cartella;
  scrivi_elenchi(dir, dir2);
  const Esito atteso = esegui('1', Limiti{.via = Via::esterno});
  const Esito e = esegui('1', Limiti{});
  EXPECT_EQ(e.stato, 0);
  EXPECT_EQ(e.dir3.size(), atteso.dir3.size());
  EXPECT_TRUE(e.dir3 == atteso.dir3);
  EXPECT_EQ(e.diagnostiche, atteso.diagnostiche);
}

// The threads of a test step: one processor, two, all of them, or no thread at all.
const struct {
  const char* nome;
  Fili fili;
} kProcessori[] = {{"1 processor", {.processori = 1}},
                   {"2 processors", {.processori = 2}},
                   {"all processors", {}},
                   {"no thread can be started", {.nessuno = true}}};

// limiti with the threads of fili.
Limiti con(Limiti limiti, const Fili& fili) {
  limiti.fili = fili;
  return limiti;
}
std::vector<Modo> con(std::vector<Modo> modi, const Fili& fili) {
  for (Modo& m : modi) m.limiti.fili = fili;
  return modi;
}

TEST(Confronto, OneOrTwoProcessorsOrNoThreadAnswerAsAllOfThem) {
  const Modo grandi[] = {
      {"held", Limiti{}},
      {"first list held", Limiti{.via = Via::prefissi}},
      {"sorted outside, several runs", Limiti{.corsa = 1 << 18, .via = Via::esterno}},
  };
  const auto [dir, dir2] = elenchi_per_fili();
  std::mt19937 gen(31);
  const std::string piccolo = elenco_a_caso(gen, {});
  const std::string piccolo2 = elenco_a_caso(gen, righe_di(piccolo));
  std::optional<Esito> atteso;
  {
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    atteso = esegui('1', Limiti{.via = Via::esterno});
  }
  for (const auto& prova : kProcessori) {
    SCOPED_TRACE(prova.nome);
    {
      prova::Cartella cartella;
      scrivi_elenchi(dir, dir2);
      for (const Modo& modo : grandi) {
        SCOPED_TRACE(modo.nome);
        const Esito e = esegui('1', con(modo.limiti, prova.fili));
        EXPECT_EQ(e.stato, 0);
        EXPECT_TRUE(e.dir3 == atteso->dir3);
        EXPECT_EQ(e.diagnostiche, atteso->diagnostiche);
      }
    }
    // Both choices in every way, on lists small enough for the literal pass.
    confronta_con_letterale(piccolo, piccolo2, con(kOgniModo, prova.fili));
    if (HasFatalFailure()) return;
  }
}

TEST(Confronto, HeldLogMadeOnThreadsInPiecesIsTheLiteralLog) {
  // A second list long enough for each record's pairs to be cut into several pieces, made on
  // different threads: names found only in the first, a middle or the last piece, names not
  // found, empty lines (matched by every pair), and a record longer than a line can be.
  std::string dir2;
  for (int i = 0; i < 40000; ++i) dir2 += "Elemento_" + std::to_string(i) + "\r\n";
  const std::string dir = "elemento_3\r\nELEMENTO_20000\r\nelemento_39999\r\nassente\r\n\r\n" +
                          std::string(120, 'e') + "\r\nelemento_\r\nelemento_40000\r\n";
  for (const auto& prova : kProcessori) {
    SCOPED_TRACE(prova.nome);
    confronta_con_letterale(dir, dir2, {{"held", Limiti{.fili = prova.fili}}}, "2");
    if (HasFatalFailure()) return;
  }
}

// righe lines of a list of several MiB: long lines (cut, with their diagnostics), NULs, empty
// lines, case anywhere, both line ends, and names from nomi numbers.
std::string elenco_misto(std::mt19937& gen, int righe, unsigned nomi) {
  std::string corpo;
  for (int i = 0; i < righe; ++i) {
    const unsigned forma = gen() % 1000;
    if (forma == 0)
      corpo += std::string(100 + gen() % 150, "xY"[gen() % 2]);
    else if (forma < 20)
      corpo += std::string("Nul\0Name", 8);
    else if (forma < 60)
      corpo += "";
    else
      corpo += "Nome_" + std::to_string(gen() % nomi) + (gen() % 2 ? ".Txt" : "");
    corpo += gen() % 2 ? "\r\n" : "\n";
  }
  return corpo;
}

// The ways a list can end, after elenco_misto; the last line without its end as long as a line
// can be without being cut.
const struct {
  const char* nome;
  std::string coda;
} kCode[] = {{"a last line without its end", "Ultimo" + std::string(93, 'o')},
             {"ended by 0xFF",
              "a\r\n\xFF"
              "b\r\n"},
             {"ended by a line end", ""}};

TEST(Confronto, AHeldSecondListWhoseLastLineIsLongerThanAPieceEndsOnce) {
  // Cut on several threads in pieces that each start after a newline: a last line without its
  // end longer than a piece leaves the pieces after it empty, and the list ends where it does.
  std::string dir2;
  for (int i = 0; i < 30000; ++i) dir2 += "nome_" + std::to_string(i) + "\r\n";
  const std::string dir = "nome_7\r\n\r\naaa\r\nnome_\r\n";
  for (const std::size_t lunga : {std::size_t{4} << 20, (std::size_t{4} << 20) + 5}) {
    SCOPED_TRACE(lunga);
    for (const auto& prova : kProcessori) {
      SCOPED_TRACE(prova.nome);
      confronta_con_letterale(dir, dir2 + std::string(lunga, 'a'),
                              {{"held", Limiti{.fili = prova.fili}}});
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Confronto, LargeHeldSecondListsAreCutAsWhenSortedOutside) {
  // A second list of several MiB is cut on several threads: long lines with their diagnostics,
  // NULs, empty lines and case anywhere in it, and the ways a list can end.
  std::mt19937 gen(77);
  const std::string corpo = elenco_misto(gen, 400000, 300000);
  std::string dir;
  for (const char* s : {"nome_1", "NOME_2.txt", "ultimo", "b", "xyxy", "x", "nul", "", "a"})
    dir += std::string(s) + "\r\n";
  for (int i = 0; i < 40; ++i) dir += "nome_" + std::to_string(gen() % 400000) + "\r\n";
  for (const auto& coda : kCode) {
    SCOPED_TRACE(coda.nome);
    prova::Cartella cartella;
    scrivi_elenchi(dir, corpo + coda.coda);
    const Esito atteso = esegui('1', Limiti{.via = Via::esterno});
    const Esito e = esegui('1', Limiti{});
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.dir3, atteso.dir3);
    EXPECT_EQ(e.diagnostiche.size(), atteso.diagnostiche.size());
    EXPECT_TRUE(e.diagnostiche == atteso.diagnostiche);
    EXPECT_FALSE(e.diagnostiche.empty());
  }
}

TEST(Confronto, LargeFirstListsAnsweredByPartsAsWhenSortedOutside) {
  // A first list of several MiB is cut, answered and written out by parts on several threads,
  // or on this one when no thread can be had: long lines with their diagnostics, NULs, empty
  // lines and case anywhere in it, lines across the ends of blocks and parts, and the ways a
  // list can end.
  std::mt19937 gen(91);
  std::string dir2;
  for (int i = 0; i < 30000; ++i) dir2 += "nome_" + std::to_string(gen() % 60000) + "\r\n";
  dir2 += "nul\r\nxy\r\n";
  // Also a list with no line end at all: its parts cannot be cut apart.
  const std::string corpi[] = {elenco_misto(gen, 300000, 90000),
                               std::string(std::size_t{3} << 19, 'N')};
  for (const std::string& corpo : corpi) {
    for (const auto& coda : kCode) {
      prova::Cartella cartella;
      scrivi_elenchi(corpo + coda.coda, dir2);
      const Esito atteso = esegui('1', Limiti{.via = Via::esterno});
      for (const auto& prova : kProcessori) {
        SCOPED_TRACE(std::string(coda.nome) + ", " + prova.nome +
                     (&corpo == &corpi[0] ? "" : ", no line end"));
        const Esito intero = esegui('1', Limiti{.fili = prova.fili});
        const Esito a_blocchi =
            esegui('1', Limiti{.blocco = (std::size_t{3} << 20) + 7, .fili = prova.fili});
        for (const Esito* e : {&intero, &a_blocchi}) {
          EXPECT_EQ(e->stato, 0);
          EXPECT_TRUE(e->dir3 == atteso.dir3);
          EXPECT_TRUE(e->diagnostiche == atteso.diagnostiche);
        }
        EXPECT_FALSE(atteso.diagnostiche.empty());
      }
    }
  }
}

// Lines whose bytes, as they lie in the file, the text mode reads otherwise: CRs within a
// line, two before its end, alone on a line, a Ctrl-Z that a CR takes as it stands; many short
// lines, so that pieces end between a CR and its newline; lines of 98 to 101 characters with
// CR LF, either side of the cut at 100; and every 4000 lines one longer than a piece of a small
// budget, made of CRs and letters, whose pieces end on a CR that takes the next piece's first
// byte. The list starts with a byte order mark.
std::string elenco_testo(std::mt19937& gen, int righe) {
  static const std::string forme[] = {"",
                                      "x",
                                      "a\rb",
                                      "a\r\r",
                                      "\r\r\r",
                                      "c\r\x1A"
                                      "d",
                                      std::string("n\0l", 3),
                                      "Nome"};
  std::string corpo = "\xEF\xBB\xBF";
  for (int i = 1; i <= righe; ++i) {
    const unsigned forma = gen() % 24;
    if (i % 4000 == 0) {
      for (int k = 0; k < 70000; ++k) corpo += "ab\r\r\r"[gen() % 5];
    } else if (forma < 8) {
      corpo += forme[forma];
    } else if (forma < 12) {
      corpo += std::string(98 + forma - 8, "kK"[gen() % 2]);
    } else {
      corpo += "Nome_" + std::to_string(gen() % 3000);
    }
    corpo += gen() % 4 ? "\r\n" : "\n";
  }
  return corpo;
}

TEST(Confronto, StreamedLogMadeByPiecesOnThreadsIsTheLiteralLog) {
  // The second list read again for every record, in pieces that several threads cut, answer
  // and write in turn, translated as they are cut: long lines cut across the ends of the
  // pieces, lines of exactly 99 characters, empty lines, NULs, a line longer than a small
  // piece, the text mode's CRs and Ctrl-Z, and the ways a list can end; from a file, read
  // again through its descriptor, and from a pipe, copied first (translated); in pieces of the
  // full size, in small pieces on several threads, and in the pieces of one thread at a small
  // budget (the same on any processors). A record of "dir.txt" with a diagnostic of its own has its
  // block answered record by record, the others whole.
  std::mt19937 gen(26);
  std::string misto;
  for (int k = 0; k < 40; ++k) {
    misto += elenco_misto(gen, 3000, 2000);
    misto += std::string(99, "pQ"[k % 2]) + (k % 2 ? "\r\n" : "\n");
    misto += std::string(100 + 7 * k, 'L') + "\r\n" + std::string(3, '\0') + "\r\n\r\n";
    // Small pieces with no line end at all.
    if (k == 20) misto += std::string(80000, 'N') + "\r\n";
  }
  const struct {
    const char* nome;
    std::string corpo;
    std::vector<std::string> code;  // the ways it ends
    bool per_record;                // also with a first list answered record by record
  } corpi[] = {{"mixed lines", misto, {kCode[0].coda, kCode[1].coda, kCode[2].coda}, true},
               {"text-mode bytes",
                elenco_testo(gen, 24000),
                {"a\r\r\x1A"
                 "b\r\n",   // a Ctrl-Z after two CRs: the end
                 "fine\r",  // a CR as the last byte
                 "a\r\xFF"
                 "b\n"},  // 0xFF after a CR
                false}};
  std::string nomi;
  for (const char* s : {"NOME_1999.txt", "", "nul", "ultimo", "pppp", "qqq", "assente", "a\r\r",
                        "kkkkkkkkkkkkkkkkkkkk", "nome_2"})
    nomi += std::string(s) + "\r\n";
  const std::string dirs[] = {nomi + "x", nomi + std::string(120, 'L') + "\r\nz"};
  const Limiti piccoli{.memoria = 4500000, .via = Via::flusso};
  const struct {
    const char* nome;
    Limiti limiti;
    bool tubo;  // "dir2.txt" a pipe
    bool fili;  // on several threads where there are processors for them
  } letture[] = {{"pieces of the full size", Limiti{.via = Via::flusso}, false, true},
                 {"small pieces on several threads", piccoli, false, true},
                 {"small pieces on several threads, from a pipe", piccoli, true, true},
                 {"the pieces of one thread",
                  Limiti{.memoria = std::size_t{2} << 20, .via = Via::flusso}, false, false}};
  for (const auto& corpo : corpi) {
    for (const std::string& dir : dirs) {
      if (&dir != &dirs[0] && !corpo.per_record) continue;
      for (const std::string& coda : corpo.code) {
        SCOPED_TRACE(std::string(corpo.nome) + ", ending " +
                     std::to_string(&coda - &corpo.code[0]) +
                     (&dir == &dirs[0] ? "" : ", record by record"));
        prova::Cartella cartella;
        const std::string dir2 = corpo.corpo + coda;
        scrivi_elenchi(dir, dir2);
        const Esito atteso = prova::atteso('2');
        ASSERT_FALSE(atteso.diagnostiche.empty());
        for (const auto& prova : kProcessori) {
          SCOPED_TRACE(prova.nome);
          for (const auto& l : letture) {
            if (!l.fili && &prova != &kProcessori[0]) continue;
            SCOPED_TRACE(l.nome);
            std::optional<std::thread> scrittore;
            if (l.tubo) {
              std::filesystem::remove("dir2.txt");
              ASSERT_EQ(mkfifo("dir2.txt", 0600), 0);
              scrittore.emplace([&] { prova::scrivi("dir2.txt", dir2); });
            }
            const Esito e = esegui('2', con(l.limiti, prova.fili));
            if (scrittore) {
              scrittore->join();
              std::filesystem::remove("dir2.txt");
              prova::scrivi("dir2.txt", dir2);
            }
            ASSERT_EQ(e.stato, 0);
            ASSERT_TRUE(stesso(e.log, atteso.log));
            ASSERT_TRUE(stesso(e.dir3, atteso.dir3));
            ASSERT_TRUE(stesso(e.diagnostiche, atteso.diagnostiche));
          }
        }
      }
    }
  }
}

TEST(Confronto, AStreamedLogThatCannotBeWrittenEndsTheRun) {
  // The threads that write the pieces of the streamed log in turn stop at the first write that
  // fails, and the pass ends on its error instead of reading the list for the records left.
  std::string dir2;
  for (int i = 0; i < 200000; ++i) dir2 += "nome_" + std::to_string(i) + "\r\n";
  dir2 += std::string(120, 'z') + "\r\n";  // a diagnostic for every read
  std::string dir;
  const int kNomi = 40;
  for (int i = 0; i < kNomi; ++i) dir += "nome_" + std::to_string(i * 3) + "\r\n";
  for (const auto& prova : kProcessori) {
    SCOPED_TRACE(prova.nome);
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    std::filesystem::create_symlink("/dev/full", "tavo.log");
    const Esito e = esegui('2', Limiti{.via = Via::flusso, .fili = prova.fili});
    EXPECT_EQ(e.stato, 1);
    EXPECT_EQ(e.messaggi, std::vector<std::string>{"Errore di scrittura sul file tavo.log!"});
    EXPECT_FALSE(e.chiusi);
    EXPECT_LT(e.diagnostiche.size(), kNomi * o2(2, 'z').size());
  }
}

TEST(Confronto, ASecondListThatLooksSmallerThanItIsLeavesTheFirstWhole) {
  // "dir2.txt" starts with long lines, so that the plan, judging from its start, expects it to
  // fit and reads "dir.txt" ahead while holding it; then a million short lines do not fit. The
  // first list is then read again from its start, its byte order mark skipped again.
  prova::Cartella cartella;
  std::string dir2;
  for (int i = 0; i < 2000; ++i) dir2 += std::string(96, static_cast<char>('a' + i % 26)) + "\r\n";
  for (int i = 0; i < 1000000; ++i) dir2 += "x\r\n";
  dir2 += "primo1\r\nultimo9\r\n";
  // Found: the first line (a start of "primo1"), "x" and "ultimo"; every "nome" line not.
  std::string dir = "\xEF\xBB\xBFPrimo\r\n";
  std::string dir3;
  for (int i = 0; i < 300000; ++i) {
    const std::string nome = "nome" + std::to_string(i % 1000) + "\r\n";
    dir += nome;
    dir3 += nome;
  }
  dir += "X\r\nultimo\r\n";
  scrivi_elenchi(dir, dir2);
  const Esito e = esegui('1', Limiti{.memoria = std::size_t{48} << 20});
  EXPECT_EQ(e.stato, 0);
  EXPECT_EQ(e.dir3.size(), dir3.size());
  EXPECT_TRUE(e.dir3 == dir3);
}

TEST(Confronto, MoreRecordsThanAnsweredTogether) {
  // Over two million short records in one block of the first list: answered in several goes,
  // the results still in order.
  prova::Cartella cartella;
  std::string dir;
  std::string dir3;
  for (int i = 0; i < (1 << 21) + 10; ++i) {
    dir += i % 3 == 0 ? "a\r\n" : i % 3 == 1 ? "\r\n" : "Z\r\n";
    if (i % 3 == 2) dir3 += "z\r\n";
  }
  scrivi_elenchi(dir, "a\r\n");
  const Esito e = esegui('1', Limiti{});
  EXPECT_EQ(e.stato, 0);
  // Compared whole: a report of the difference of two such texts would be too long.
  EXPECT_EQ(e.dir3.size(), dir3.size());
  EXPECT_TRUE(e.dir3 == dir3);
}

TEST(Confronto, SameAsTheLiteralPassOnALongRunOfNamesThatAgreeOn16Bytes) {
  // The second list's names agree on their first 20 bytes, more of them than a sort by
  // comparison takes. The first list holds them all (found without a search) and a few more,
  // whose search has to order the whole run.
  std::mt19937 gen(7);
  const std::string radice = "Relazione_trimestre_";
  std::string dir2;
  for (int i = 0; i < 1200; ++i) dir2 += radice + std::to_string(gen() % 100000) + ".doc\r\n";
  std::string dir = dir2;
  for (const char* coda : {"1", "12345.do", "99999.doc", "", "7.docx"})
    dir += radice + coda + "\r\n";
  confronta_con_letterale(dir, dir2, {{"held", Limiti{}}}, "1");
}

TEST(Confronto, SameAsTheLiteralPassOnRunsOfNamesThatAgreeOn16BytesOfEverySize) {
  // Runs around the length from which a run is sorted by content rather than searched one name
  // after another. Each name of a run is asked for without its last byte, which that name alone
  // may begin with, with a byte more, and changed in its last byte.
  std::string dir, dir2;
  for (const int n : {1, 2, 63, 64, 65, 130}) {
    const std::string radice = "Run_of_" + std::to_string(n) + "_names_agreeing_";
    for (int i = 0; i < n; ++i) {
      const std::string nome = radice + std::to_string(i * 7919 % 1000) + ".doc";
      dir2 += nome + "\r\n";
      dir += nome.substr(0, nome.size() - 1) + "\r\n" + nome + "x\r\n";
      dir += nome.substr(0, nome.size() - 1) + "z\r\n";
    }
    dir += radice + "\r\n" + radice.substr(0, 17) + "\r\n";
  }
  confronta_con_letterale(dir, dir2, {{"held", Limiti{}}}, "1");
}

// Lists shaped like listings of deep trees (folders of a small vocabulary, 2 to 8 deep, each
// listed before what it holds), whose names share long prefixes: for each length of kComuni,
// a family of names that agree on exactly their first that many bytes. The byte after the
// shared prefix takes a few values: letters in either case, digits, punctuation, a slash and
// the first byte of a UTF-8 letter. A family of 98 bytes is of long lines, cut after their
// 99th character.
constexpr int kComuni[] = {15, 16, 17, 24, 40, 64, 98};

const char* const kCartelle[] = {
    "home",     "utente", "Documenti",      "foto",          "2024",    "Progetti", "src",
    "include",  "backup", "vacanze_estate", "lavoro",        "fatture", "clienti",  "Rossi",
    "archivio", "musica", "citt\xC3\xA0",   "perch\xC3\xA9", "build",   "Lib"};
const char* const kFile[] = {"README.md", "IMG_0042.JPG",          "note.txt",    "Makefile",
                             "main.cpp",  "relazione finale.docx", "indice.html", "a"};
const char* const kRami[] = {"a", "b", "C", "d", "0",        "7",
                             "_", "-", ".", "/", "\xC3\xA0", "\xC3\xA8"};

std::string maiuscolo(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// profondita folders of kCartelle, then a file of kFile with a number in front.
std::string percorso(std::mt19937& gen, int profondita) {
  std::string s;
  for (int i = 0; i < profondita; ++i)
    s += std::string(kCartelle[gen() % std::size(kCartelle)]) + "/";
  return s + std::to_string(gen() % 1000) + "_" + kFile[gen() % std::size(kFile)];
}

// The folders of nome past its first da bytes, each a prefix of it, some of them (as a listing
// gives those it was asked for), then nome.
void con_cartelle(std::mt19937& gen, const std::string& nome, std::size_t da,
                  std::vector<std::string>& nomi) {
  for (std::size_t s = da; (s = nome.find('/', s)) != std::string::npos; ++s)
    if (gen() % 2 == 0) nomi.push_back(nome.substr(0, s));
  nomi.push_back(nome);
}

// How many names a list of percorsi() holds.
struct Quanti {
  int famiglia = 0;    // names of each family but that of 98 bytes
  int famiglia98 = 0;  // of that one: long lines, whose diagnostics "dir2.txt" repeats for
                       // every record of "dir.txt"
  int altri = 0;       // names of no family, of 2 to 8 folders
  int primi = 0;       // when not 0, "dir.txt" takes only about this many names, spread out
  int lunghe2 = 1000;  // the most lines of 99 characters or more in "dir2.txt"
};

// Two lists of such names. "dir.txt" holds them (or quanti.primi of them) in the order of a
// listing, the families mixed a few names at a time, beside some names made from them: without
// their last byte (a prefix of theirs), with another last byte, with one byte more. "dir2.txt"
// holds them in another order, less some, a quarter of them upper-cased, beside names with
// another last byte and longer ones. The lines end in CR LF in "dir.txt", in LF or CR LF in
// "dir2.txt".
std::pair<std::string, std::string> percorsi(std::uint32_t seme, const Quanti& quanti) {
  // A line this long has a diagnostic; the names outside the family of 98 bytes stay short of
  // it with a byte more.
  constexpr std::size_t kLunga = kRiga - 1;
  constexpr std::size_t kCorto = kLunga - 3;
  std::mt19937 gen(seme);
  std::vector<std::vector<std::string>> fonti;
  for (const int comune : kComuni) {
    std::string radice;
    while (static_cast<int>(radice.size()) < comune)
      radice += std::string(kCartelle[gen() % std::size(kCartelle)]) + "/";
    radice.resize(static_cast<std::size_t>(comune));
    std::vector<std::string> nomi = {radice};
    for (int i = comune == 98 ? quanti.famiglia98 : quanti.famiglia; i > 0; --i) {
      std::string nome = radice + kRami[gen() % std::size(kRami)];
      if (comune == 98) {
        // 99 characters, 100 (whose rest is an empty record), 101, or a rest of a path.
        const char* const code[] = {"", "1", "12", "/note.txt"};
        const unsigned c = gen() % 5;
        nome += c < 4 ? std::string(code[c]) : "/" + percorso(gen, 1);
      } else if (gen() % 8 != 0) {
        nome += percorso(gen, static_cast<int>(gen() % 3));
        nome.resize(std::min(nome.size(), kCorto));
      }
      con_cartelle(gen, nome, radice.size() + 1, nomi);
    }
    fonti.push_back(std::move(nomi));
  }
  std::vector<std::string> altri;
  for (int i = 0; i < quanti.altri; ++i)
    con_cartelle(gen, percorso(gen, 2 + static_cast<int>(gen() % 7)).substr(0, kCorto), 1, altri);
  fonti.push_back(std::move(altri));

  // The sources mixed in the listing's order, a few names at a time.
  std::vector<std::string> nomi;
  std::vector<std::size_t> presi(fonti.size(), 0);
  for (std::size_t resto = fonti.size(); resto > 0;) {
    const std::size_t f = gen() % fonti.size();
    for (std::size_t k = 1 + gen() % 40; k > 0 && presi[f] < fonti[f].size(); --k)
      nomi.push_back(fonti[f][presi[f]++]);
    if (presi[f] == fonti[f].size() && !fonti[f].empty()) {
      fonti[f].clear();
      presi[f] = 0;
      --resto;
    }
  }
  const auto altro_ultimo = [](std::string s) {
    char& c = s.back();
    c = c >= 'a' && c < 'z' ? static_cast<char>(c + 1) : c == 'z' ? 'a' : 'q';
    return s;
  };
  const std::size_t passo = quanti.primi > 0 ? nomi.size() / quanti.primi + 1 : 1;
  std::string dir;
  std::vector<std::string> secondi;
  int lunghe2 = 0;
  const auto metti2 = [&](std::string nome) {
    if (nome.size() >= kLunga && lunghe2++ >= quanti.lunghe2) return;
    secondi.push_back(std::move(nome));
  };
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    const std::string& nome = nomi[i];
    if (gen() % 100 < 85) metti2(gen() % 4 == 0 ? maiuscolo(nome) : nome);
    if (gen() % 10 == 0) metti2(altro_ultimo(nome));
    if (gen() % 12 == 0) metti2(nome + "~");
    if (i % passo != 0) continue;
    dir += (gen() % 8 == 0 ? maiuscolo(nome) : nome) + "\r\n";
    if (nome.size() > 1 && gen() % 6 == 0) dir += nome.substr(0, nome.size() - 1) + "\r\n";
    if (gen() % 6 == 0) dir += altro_ultimo(nome) + "\r\n";
    if (gen() % 10 == 0) dir += nome + "1\r\n";
  }
  std::shuffle(secondi.begin(), secondi.end(), gen);
  std::string dir2;
  for (const std::string& nome : secondi) dir2 += nome + (gen() % 2 ? "\n" : "\r\n");
  return {dir, dir2};
}

// A record of a list as a line gives it, lowercased, and the 100th character of a line of 99
// characters or more (its line end for 99 exactly), which that record's diagnostic tells.
struct Letto {
  std::string testo;
  std::optional<char> cento;
};

// The records of a list whose lines all end in LF or CR LF and hold no other CR, nor Ctrl-Z,
// NUL or 0xFF: a line of 100 characters or more is cut after its 99th, its 100th dropped, the
// rest read as a line of its own; the list's end is a last, empty record.
std::vector<Letto> letti(const std::string& elenco) {
  constexpr std::size_t kCento = kRiga;
  std::vector<Letto> out;
  std::size_t da = 0;
  for (std::size_t nl; (nl = elenco.find('\n', da)) != std::string::npos; da = nl + 1) {
    std::string riga = elenco.substr(da, nl - da);
    if (!riga.empty() && riga.back() == '\r') riga.pop_back();
    for (;;) {
      Letto l;
      l.testo = riga.substr(0, kCento - 1);
      for (char& c : l.testo)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (riga.size() >= kCento - 1) l.cento = riga.size() == kCento - 1 ? '\n' : riga[kCento - 1];
      out.push_back(std::move(l));
      if (riga.size() < kCento) break;
      riga.erase(0, kCento);
    }
  }
  EXPECT_EQ(da, elenco.size()) << "a list of percorsi() ends with a line end";
  out.push_back({});
  return out;
}

// What the literal pass gives with choice '1' on two lists of such lines, which it would take
// too long to run on large ones: a record is found when a content of the second list begins
// with it, which, if any does, the first content not less than it does; the second list's
// diagnostics come again for every record of the first, after that record's own.
Esito per_regola(const std::string& dir, const std::string& dir2) {
  std::vector<std::string> contenuti;
  std::string diagnostiche2;
  for (const Letto& l : letti(dir2)) {
    if (l.cento) diagnostiche2 += o2(2, *l.cento);
    contenuti.push_back(l.testo);
  }
  std::sort(contenuti.begin(), contenuti.end());
  Esito e;
  for (const Letto& l : letti(dir)) {
    if (l.cento) e.diagnostiche += o2(1, *l.cento);
    e.diagnostiche += diagnostiche2;
    // An empty record is found, the second list holding more than its end.
    if (l.testo.empty()) continue;
    const auto c = std::lower_bound(contenuti.begin(), contenuti.end(), l.testo);
    if (c == contenuti.end() || !c->starts_with(l.testo)) e.dir3 += l.testo + "\r\n";
  }
  return e;
}

TEST(Confronto, SameAsTheLiteralPassOnPathListsWhoseNamesShareLongPrefixes) {
  // Every way that a test can force, in small sizes, on one, two and all processors and with no
  // thread: families small enough for their names to be scanned one after another, with the
  // log too, and large enough to be sorted by content and halved.
  const struct {
    const char* nome;
    Quanti quanti;
    const char* scelte;
  } casi[] = {
      {"short families, both choices", {.famiglia = 12, .famiglia98 = 6, .altri = 30}, "12"},
      {"families longer than a scan", {.famiglia = 100, .famiglia98 = 12, .altri = 100}, "1"},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    const auto [dir, dir2] = percorsi(2026, caso.quanti);
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    for (const char scelta : std::string(caso.scelte)) {
      SCOPED_TRACE(scelta);
      const Esito atteso = prova::atteso(scelta);
      ASSERT_NE(atteso.dir3, "");
      if (scelta == '1') {
        // The rule that the large lists below are held to, against the literal pass.
        const Esito regola = per_regola(dir, dir2);
        ASSERT_TRUE(stesso(regola.dir3, atteso.dir3));
        ASSERT_TRUE(stesso(regola.diagnostiche, atteso.diagnostiche));
      }
      // With the log, the ways that sort stream instead: only the held and streamed ones.
      std::vector<Modo> modi;
      for (const Modo& modo : kOgniModo)
        if (scelta == '1' || modo.limiti.via == std::nullopt || modo.limiti.via == Via::flusso)
          modi.push_back(modo);
      for (const auto& prova : kProcessori) {
        SCOPED_TRACE(prova.nome);
        confronta_con(scelta, atteso, con(modi, prova.fili));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(Confronto, SortedOutsideBelowOneRootDropsOnlyTheContentsThatTheNextBeginsWith) {
  // Runs written whose contents all share a root of 24 bytes: a content that the next one
  // begins with (a shorter name, a copy) is left out of its run, one that differs from the
  // next in its last byte alone is kept. Each record of "dir.txt" is one of those, a prefix of
  // one, or missing.
  const std::string radice = "./backup/2026-12-01/srv/";
  std::string dir, dir2;
  for (int i = 0; i < 6000; ++i) {
    // Folders in no sorted order, so that the runs are sorted.
    const std::string c = radice + "d" + std::to_string(i * 7919 % 6000) + "/";
    dir2 += c + "x.txu\r\n" + c + "y.txt\r\n" + c + "z.txt\r\n" + c + "x.txt\r\n" + c + "y\r\n" +
            c + "z.txt\r\n";
    dir += c + "x.txt\r\n" + c + "y\r\n" + c + "z.txt\r\n" + c + "w\r\n" + c + "x.tx\r\n";
  }
  const Esito atteso = per_regola(dir, dir2);
  ASSERT_EQ(std::count(atteso.dir3.begin(), atteso.dir3.end(), '\n'), 6000);
  prova::Cartella cartella;
  scrivi_elenchi(dir, dir2);
  for (const auto& prova : kProcessori) {
    SCOPED_TRACE(prova.nome);
    const Esito e = esegui('1', con(Limiti{.corsa = 64 << 10, .via = Via::esterno}, prova.fili));
    ASSERT_EQ(e.stato, 0) << testing::PrintToString(e.messaggi);
    ASSERT_TRUE(stesso(e.dir3, atteso.dir3));
  }
}

// Runs the pass with "dir2.txt" a pipe that a thread fills with dir2, then makes it the file
// again.
Esito con_secondo_da_pipe(const std::string& dir2, char scelta, const Limiti& limiti) {
  std::filesystem::remove("dir2.txt");
  EXPECT_EQ(mkfifo("dir2.txt", 0600), 0);
  std::thread scrittore([&] { prova::scrivi("dir2.txt", dir2); });
  Esito e = esegui(scelta, limiti);
  scrittore.join();
  std::filesystem::remove("dir2.txt");
  prova::scrivi("dir2.txt", dir2);
  return e;
}

TEST(Confronto, LargePathListsWhoseNamesShareLongPrefixesLoseNoRecordWhereTheyAreCut) {
  // Lists large enough for every way to cut them where the names share long prefixes, on two
  // processors and more (one cuts less, and no thread runs the parts in turn): the held list
  // cut, sorted and grouped by parts, "dir.txt" answered by parts and their records searched in
  // stretches of the held keys; the first list held and answered by parts; sorted outside in
  // many runs merged at several levels, or in runs large enough to be sorted by parts, then
  // walked in ranges cut at the runs' samples; on many processors the ranges leave the missing
  // records of little memory no room, and the answers are read again by parts. "dir2.txt" a
  // file or a pipe. A record lost or answered twice at an edge changes "dir3.txt". "dir2.txt"
  // has no long line: its diagnostics, repeated for every record, would keep "dir.txt" from
  // being answered by parts and its missing records from being kept.
  const auto [dir, dir2] = percorsi(
      7, {.famiglia = 15000, .famiglia98 = 40, .altri = 24000, .primi = 75000, .lunghe2 = 0});
  // Parts of 512 KiB at least; more held contents than one thread sorts.
  ASSERT_GT(dir.size(), std::size_t{3} << 20);
  ASSERT_GT(std::count(dir2.begin(), dir2.end(), '\n'), 1 << 17);
  const Esito atteso = per_regola(dir, dir2);
  const struct {
    const char* nome;
    Limiti limiti;
    bool tubo;  // "dir2.txt" a pipe
  } modi[] = {
      {"held", Limiti{}, false},
      {"held from a pipe", Limiti{}, true},
      {"first list held", Limiti{.via = Via::prefissi}, false},
      {"sorted outside, many runs and merges",
       Limiti{.corsa = 256 << 10, .ventaglio = 3, .via = Via::esterno}, false},
      {"sorted outside, runs sorted by parts", Limiti{.corsa = 4 << 20, .via = Via::esterno},
       false},
      {"sorted outside, from a pipe held and handed on",
       Limiti{.corsa = 256 << 10, .ventaglio = 3, .tetto = 1 << 20, .via = Via::esterno}, true},
      {"sorted outside in little memory",
       Limiti{.memoria = 10 << 20, .corsa = 256 << 10, .via = Via::esterno}, false},
  };
  prova::Cartella cartella;
  scrivi_elenchi(dir, dir2);
  for (const auto& prova : kProcessori) {
    SCOPED_TRACE(prova.nome);
    for (const auto& modo : modi) {
      SCOPED_TRACE(modo.nome);
      const Limiti limiti = con(modo.limiti, prova.fili);
      const Esito e = modo.tubo ? con_secondo_da_pipe(dir2, '1', limiti) : esegui('1', limiti);
      ASSERT_EQ(e.stato, 0) << testing::PrintToString(e.messaggi);
      ASSERT_TRUE(stesso(e.dir3, atteso.dir3));
      ASSERT_TRUE(stesso(e.diagnostiche, atteso.diagnostiche));
    }
  }
}

TEST(Confronto, SameAsTheReferenceOnListsFullOfNuls) {
  // Names that differ only in trailing NULs share their padded keys: "a\0\0" against "a",
  // and names that begin one another by NULs.
  std::mt19937 gen(31);
  const std::string pezzi[] = {std::string("a", 1),
                               std::string("\0", 1),
                               std::string("a\0", 2),
                               std::string("\0\0\0", 3),
                               "B",
                               std::string(17, '\0')};
  for (int giro = 0; giro < 40; ++giro) {
    SCOPED_TRACE(giro);
    std::string dir, dir2;
    for (std::string* elenco : {&dir, &dir2}) {
      const int righe = static_cast<int>(gen() % 30);
      for (int i = 0; i < righe; ++i) {
        for (int k = static_cast<int>(gen() % 5); k >= 0; --k)
          *elenco += pezzi[gen() % std::size(pezzi)];
        *elenco += "\r\n";
      }
    }
    confronta_con_letterale(dir, dir2, kOgniModo);
    if (HasFatalFailure()) return;
  }
}

// Runs the pass with "dir.txt" a pipe that a thread fills with dir.
Esito con_primo_da_pipe(const std::string& dir, char scelta, const Limiti& limiti) {
  std::filesystem::remove("dir.txt");
  EXPECT_EQ(mkfifo("dir.txt", 0600), 0);
  std::thread scrittore([&] { prova::scrivi("dir.txt", dir); });
  Esito e = prova::esegui_confronto(scelta, limiti);
  scrittore.join();
  return e;
}

TEST(Confronto, FirstListFromAPipeIsReadOnce) {
  // A pipe cannot be read again: the methods that need the first list twice keep a copy.
  std::string dir, dir2;
  for (int i = 0; i < 300; ++i) {
    dir += "Nome" + std::to_string(i * 7) + ".txt\r\n";
    dir2 += "nome" + std::to_string(i * 5) + ".TXT\r\n";
  }
  dir += std::string(120, 'Q') + "\r\n";
  for (const Modo& modo : kOgniModo) {
    SCOPED_TRACE(modo.nome);
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    const Esito atteso = prova::atteso('1');
    const Esito e = con_primo_da_pipe(dir, '1', modo.limiti);
    EXPECT_EQ(e.stato, 0);
    EXPECT_TRUE(e.dir3 == atteso.dir3);
    EXPECT_EQ(e.diagnostiche, atteso.diagnostiche);
  }
}

TEST(Confronto, SecondListFromAPipeIsReadOnce) {
  // Past the memory for holding it, what was read is handed on and the rest read on; its long
  // lines tell their 100th character as read, whichever part of them was held, and so do the
  // lines of exactly 99 characters among them, whose 100th is their newline.
  std::string dir, dir2;
  for (int i = 0; i < 400; ++i) {
    dir += "File" + std::to_string(i * 3) + "\r\n";
    dir2 += "file" + std::to_string(i * 2) + "x\r\n";
    if (i % 7 == 0) dir2 += "Long" + std::string(95, 'K') + "QRest" + std::to_string(i) + "\n";
    if (i % 11 == 0) dir2 += "Exact" + std::string(94, 'E') + "\n";
  }
  for (const Modo& modo : kOgniModo) {
    if (modo.limiti.via == Via::flusso || modo.limiti.memoria < 1000) continue;
    for (std::size_t tetto : {0, 1, 1000, 3000, 8000, 20000}) {
      SCOPED_TRACE(modo.nome);
      SCOPED_TRACE(tetto);
      prova::Cartella cartella;
      for (const char scelta : {'1', '2'}) {
        SCOPED_TRACE(scelta);
        std::filesystem::remove("dir2.txt");
        scrivi_elenchi(dir, dir2);
        const Esito atteso = prova::atteso(scelta);
        std::filesystem::remove("dir2.txt");
        ASSERT_EQ(mkfifo("dir2.txt", 0600), 0);
        std::thread scrittore([&] { prova::scrivi("dir2.txt", dir2); });
        Limiti limiti = modo.limiti;
        limiti.tetto = tetto;
        const Esito e = prova::esegui_confronto(scelta, limiti);
        scrittore.join();
        EXPECT_EQ(e.stato, 0);
        EXPECT_TRUE(e.dir3 == atteso.dir3);
        EXPECT_TRUE(e.log == atteso.log);
        EXPECT_EQ(e.diagnostiche, atteso.diagnostiche);
      }
    }
  }
}

TEST(Confronto, EachPlanRunsItsStepsAndFallsBackWhereTheListDoesNotFit) {
  // The steps a pass takes, by the lists, the budget and a way forced: the result is the
  // literal pass's whichever steps gave it.
  std::string dir, dir2;
  for (int i = 0; i < 1000; ++i) {
    dir += "Nome" + std::to_string(i * 3) + "\r\n";
    dir2 += "nome" + std::to_string(i * 2) + ".txt\r\n";
  }
  struct Passi : Avanzamento {
    std::vector<Passo> visti;
    void avanza(const Progresso&) override {}
    void passo(Passo p) override { visti.push_back(p); }
  };
  using enum Passo;
  struct Caso {
    const char* nome;
    char scelta;
    bool tubo;  // "dir2.txt" a pipe
    Limiti limiti;
    std::vector<Passo> passi;
  } casi[] = {
      {"held", '1', false, Limiti{}, {apri, tieni, tenuto, rispondi}},
      {"held, with the log", '2', false, Limiti{}, {apri, tieni, tenuto, rispondi}},
      {"a file too large to hold is not read first",
       '1',
       false,
       Limiti{.tetto = 100},
       {apri, due_letture, rispondi}},
      {"a pipe held, then handed on",
       '1',
       true,
       Limiti{.tetto = 1000},
       {apri, tieni, due_letture, rispondi}},
      {"a pipe held, then streamed for the log",
       '2',
       true,
       Limiti{.tetto = 1000},
       {apri, tieni, flusso, rispondi}},
      {"streamed, forced", '2', false, Limiti{.via = Via::flusso}, {apri, flusso, rispondi}},
      {"held whole, then handed on to a forced way",
       '1',
       false,
       Limiti{.tetto = 1 << 20, .via = Via::prefissi},
       {apri, tieni, due_letture, rispondi}},
      {"sorted outside, answered from the missing records kept",
       '1',
       false,
       Limiti{.via = Via::esterno},
       {apri, due_letture}},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    const Esito atteso = prova::atteso(caso.scelta);
    std::optional<std::thread> scrittore;
    if (caso.tubo) {
      std::filesystem::remove("dir2.txt");
      ASSERT_EQ(mkfifo("dir2.txt", 0600), 0);
      scrittore.emplace([&] { prova::scrivi("dir2.txt", dir2); });
    }
    Passi passi;
    const Esito e = prova::esegui_confronto(caso.scelta, caso.limiti, &passi);
    if (scrittore) scrittore->join();
    EXPECT_EQ(passi.visti, caso.passi);
    EXPECT_EQ(e.stato, 0);
    EXPECT_TRUE(e.dir3 == atteso.dir3);
    EXPECT_TRUE(e.log == atteso.log);
  }
}

TEST(Confronto, MemoryRunningOutWhileAPipeIsHeldFallsBackToLittleMemory) {
  // A pipe is held in room taken for the most it may hold: under an address-space limit that
  // room cannot be had, and the pass falls back to a way of little memory, with the result
  // of the literal pass. Run in a child of its own, which alone has the limit.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps address space of its own, past any such limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer maps address space of its own, past any such limit";
#endif
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir, dir2;
  for (int i = 0; i < 2000; ++i) {
    dir += "Nome" + std::to_string(i * 3) + "\r\n";
    dir2 += "nome" + std::to_string(i * 2) + ".txt\r\n";
  }
  prova::Cartella cartella;
  scrivi_elenchi(dir, dir2);
  const Esito atteso = prova::atteso('1');
  std::filesystem::remove("dir2.txt");
  ASSERT_EQ(mkfifo("dir2.txt", 0600), 0);
  const auto passa = [&] {
    std::thread scrittore([&] { prova::scrivi("dir2.txt", dir2); });
    // What the process maps now, and 96 MiB more: less than holding takes.
    std::ifstream statm("/proc/self/statm");
    std::size_t pagine = 0;
    statm >> pagine;
    const rlim_t tetto = pagine * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{96} << 20);
    const rlimit limite{tetto, tetto};
    setrlimit(RLIMIT_AS, &limite);
    struct Passi : Avanzamento {
      std::vector<Passo> visti;
      void avanza(const Progresso&) override {}
      void passo(Passo p) override { visti.push_back(p); }
    } passi;
    const Esito e = prova::esegui_confronto('1', Limiti{}, &passi);
    scrittore.join();
    const std::vector<Passo> attesi = {Passo::apri, Passo::tieni, Passo::due_letture};
    const bool giusti = std::equal(attesi.begin(), attesi.end(), passi.visti.begin());
    std::exit(e.stato == 0 && e.dir3 == atteso.dir3 && giusti ? 0 : 1);
  };
  EXPECT_EXIT(passa(), testing::ExitedWithCode(0), "");
}

TEST(Confronto, AFirstListChangedBetweenItsTwoReadsGivesNoResult) {
  // Answers by record number from a first read of "dir.txt" belong to that file as it was:
  // rewritten, grown or cut before or during the second read, the pass ends on the error.
  // Answers written from what the only read kept are those of the file as it was read.
  // The first record is cut, so that its diagnostic tells when the second read is under way.
  constexpr int kNomi = 60000;
  std::string dir = std::string(120, 'L') + "\r\n", dir2;
  for (int i = 0; i < kNomi; ++i) {
    dir += "presente_" + std::to_string(i) + "\r\n";
    dir2 += "PRESENTE_" + std::to_string(i * 4) + "\r\n";
  }
  // The same bytes in another order: only the file's times tell.
  std::string rovescio = std::string(120, 'L') + "\r\n";
  for (int i = kNomi - 1; i >= 0; --i) rovescio += "presente_" + std::to_string(i) + "\r\n";
  struct Caso {
    const char* nome;
    bool rileggendo;  // changed during the second read, else while sorting before it
    std::string nuovo;
    bool aggiunto;  // appended rather than rewritten in place
  } casi[] = {
      {"rewritten while sorting", false, rovescio, false},
      {"appended to while sorting", false, std::string(300, 'x') + "\r\n", true},
      {"cut while sorting", false, "a\r\n", false},
      {"rewritten during the second read", true, rovescio, false},
      {"appended to during the second read", true, "y\r\nz\r\n", true},
  };
  struct ModoLetture {
    const char* nome;
    Limiti limiti;
    bool una;  // "dir.txt" read once
  };
  const ModoLetture modi[] = {
      {"first list held", Limiti{.blocco = 40, .via = Via::prefissi}, false},
      {"sorted outside, too many missing records to keep",
       Limiti{.memoria = std::size_t{1} << 20, .blocco = 40, .corsa = 4096, .via = Via::esterno},
       false},
      {"sorted outside, the missing records kept",
       Limiti{.blocco = 40, .corsa = 4096, .via = Via::esterno}, true},
  };
  // Changes the file once, when the sort is first reported or the first diagnostic comes.
  struct Cambia : prova::Tastiera, Avanzamento {
    const Caso* caso = nullptr;
    bool fatto = false;
    void cambia() {
      if (fatto) return;
      fatto = true;
      // Past the coarsest clock tick of a file system's times.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ofstream f("dir.txt",
                      std::ios::binary | (caso->aggiunto ? std::ios::app : std::ios::trunc));
      f << caso->nuovo;
    }
    void avanza(const Progresso& p) override {
      if (!caso->rileggendo && p.fase == Fase::ordina) cambia();
    }
    void diagnostic(std::string_view) override {
      if (caso->rileggendo) cambia();
    }
  };
  std::string atteso;
  {
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    atteso = esegui('1', Limiti{}).dir3;
  }
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    for (const ModoLetture& modo : modi) {
      SCOPED_TRACE(modo.nome);
      prova::Cartella cartella;
      scrivi_elenchi(dir, dir2);
      Cambia con;
      con.caso = &caso;
      const std::optional<Errore> fine = fine_con(con, con, '1', modo.limiti);
      EXPECT_EQ(fine, modo.una ? std::nullopt : std::optional(Errore::cambiato1));
      EXPECT_TRUE(con.fatto);
      if (modo.una) {
        EXPECT_TRUE(prova::leggi("dir3.txt") == atteso);
      }
    }
  }
}

TEST(Confronto, TemporaryFolderFailuresEndOnTheErrorScreen) {
  // Enough names for many sorted runs on disk.
  std::string dir, dir2;
  for (int i = 0; i < 2000; ++i) {
    dir += "elemento_" + std::to_string(i) + "\r\n";
    dir2 += "elemento_" + std::to_string(i * 2) + "\r\n";
  }
  const Limiti esterno{.corsa = 256, .ventaglio = 2, .via = Via::esterno};
  struct Caso {
    const char* nome;
    const char* cartella;  // TMPDIR below the test's folder
    bool crea;
    long long guasto;  // bytes before the temporary files fail, or -1
  } casi[] = {
      {"missing", "manca", false, -1},
      {"full at once", "piena", true, 0},
      {"full midway", "piena", true, 5000},
      {"full late", "piena", true, 40000},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    prova::Cartella cartella;
    scrivi_elenchi(dir, dir2);
    const std::filesystem::path tmp = cartella.percorso() / caso.cartella;
    if (caso.crea) std::filesystem::create_directory(tmp);
    const prova::Tmpdir tmpdir(tmp.string());
    guasto_temporaneo = caso.guasto;
    const Esito e = prova::esegui_confronto('1', esterno);
    guasto_temporaneo = -1;
    EXPECT_EQ(e.stato, 1);
    ASSERT_EQ(e.messaggi.size(), 1u);
    EXPECT_EQ(e.messaggi[0], messaggio_temporaneo(tmp.string()));
    if (caso.crea) {
      EXPECT_EQ(prova::voci(tmp), 0u);
    }
  }
}

TEST(Confronto, LongDiagnosticsOfTheSecondListAreRepeatedFromATemporaryFile) {
  // More than 1 MiB of diagnostics in one read of the second list: the rest waits in a
  // temporary file and is written again for every record of the first list, in every way that
  // reads the second list once.
  std::string dir2;
  for (int i = 0; i < 60000; ++i) dir2 += std::string(100, "AbC"[i % 3]) + "\r\n";
  std::string una;
  for (int i = 0; i < 60000; ++i) una += o2(2, "AbC"[i % 3]);
  ASSERT_GT(una.size(), std::size_t{1} << 20);
  const Modo modi[] = {
      {"held", Limiti{}},
      {"first list held", Limiti{.via = Via::prefissi}},
      {"sorted outside", Limiti{.via = Via::esterno}},
  };
  for (const Modo& modo : modi) {
    SCOPED_TRACE(modo.nome);
    prova::Cartella cartella;
    scrivi_elenchi("x\r\nccc\r\n", dir2);
    const Esito e = esegui('1', modo.limiti);
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.dir3, "x\r\n");
    EXPECT_TRUE(e.diagnostiche == una + una + una);
  }
}

TEST(Confronto, LongDiagnosticsWithNoTemporaryFolderEndOnItsErrorScreen) {
  // The diagnostics past 1 MiB have nowhere to wait: the temporary folder's screen, no result.
  std::string dir2;
  for (int i = 0; i < 60000; ++i) dir2 += std::string(100, 'q') + "\r\n";
  for (const Modo& modo :
       {Modo{"held", Limiti{}}, Modo{"first list held", Limiti{.via = Via::prefissi}}}) {
    SCOPED_TRACE(modo.nome);
    prova::Cartella cartella;
    scrivi_elenchi("x\r\nccc\r\n", dir2);
    const std::string manca = (cartella.percorso() / "manca").string();
    const prova::Tmpdir tmpdir(manca);
    const Esito e = prova::esegui_confronto('1', modo.limiti);
    EXPECT_EQ(e.stato, 1);
    EXPECT_EQ(e.messaggi, std::vector<std::string>{messaggio_temporaneo(manca)});
  }
}

}  // namespace
}  // namespace tavo
