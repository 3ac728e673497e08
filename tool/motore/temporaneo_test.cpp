/*
 * Checks the folder choice, the failure message and the buffered round trip of Temporaneo through
 * its public functions. A Temporaneo takes its folder from the environment when it is made, so
 * TMPDIR is set first. The locale and TMPDIR belong to the whole process, so a change in one test
 * can reach the others.
 */
#include "tool/motore/temporaneo.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/prova.h"

namespace tavo {
namespace {

TEST(Temporaneo, LongFolderNamesLoseTheirStart) {
  struct Caso {
    std::string cartella, atteso;
  };
  // The fixed words and the '!' take 34 of the 55 characters, which leaves 21 for the folder: the
  // second name fits exactly, the third has 22 and keeps its last 18 after the dots.
  const Caso casi[] = {
      {"/tmp", "Errore nella cartella temporanea /tmp!"},
      {"/a/b/c/d/e/f/g/h/i/jk", "Errore nella cartella temporanea /a/b/c/d/e/f/g/h/i/jk!"},
      {"/a/b/c/d/e/f/g/h/i/jkl", "Errore nella cartella temporanea .../c/d/e/f/g/h/i/jkl!"},
      {"/molto/lunga/cartella/temporanea/di/prova",
       "Errore nella cartella temporanea ...emporanea/di/prova!"},
      // A UTF-8 name in the screen's characters, one byte each, so the cut counts characters;
      // one that the screen has not, and control characters, are '?'.
      {"/x/cartella/\xC3\xA8/0123456789abcdef",
       "Errore nella cartella temporanea ...\x8A/0123456789abcdef!"},
      {"/home/niccol\xC3\xB2/\xE2\x82\xAC", "Errore nella cartella temporanea /home/niccol\x95/?!"},
      {"/x\x1B]0;titolo\x07/y\nz", "Errore nella cartella temporanea /x?]0;titolo?/y?z!"},
  };
  // Copied, since a later setlocale may overwrite the string returned here.
  const std::string prima = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.cartella);
    const std::string m = messaggio_temporaneo(c.cartella);
    EXPECT_EQ(m, c.atteso);
    EXPECT_LE(m.size(), 55u);
  }
  std::setlocale(LC_CTYPE, prima.c_str());
}

TEST(Temporaneo, FolderFromTheEnvironment) {
  const prova::Tmpdir tmpdir("");
  EXPECT_EQ(cartella_temporanea(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(cartella_temporanea(), "/tmp");
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(cartella_temporanea(), "/var/tmp");
}

TEST(Temporaneo, ReadsBackWhatWasWrittenInPiecesOfAnySize) {
  prova::Cartella cartella;
  const prova::Tmpdir tmpdir(cartella.percorso().string());
  // With 7 bytes of buffer, the pieces of 0, 1 and 6 fill it exactly; the next 7 find no room and
  // go through scrivi_lungo, as 8 and 30 do at any fill.
  Temporaneo f(7);
  std::string tutto;
  for (int n : {0, 1, 6, 7, 8, 30, 3}) {
    const std::string pezzo(static_cast<std::size_t>(n), static_cast<char>('a' + n % 26));
    f.scrivi(pezzo.data(), pezzo.size());
    tutto += pezzo;
  }
  EXPECT_EQ(f.lunghezza(), tutto.size());
  f.scarica();
  std::string letto(tutto.size(), '\0');
  f.leggi(letto.data(), letto.size(), 0);
  EXPECT_EQ(letto, tutto);
  char oltre;
  // Offset 55 is the end of the file: a read that comes up short throws.
  EXPECT_THROW(f.leggi(&oltre, 1, tutto.size()), ErroreTemporaneo);
}

}  // namespace
}  // namespace tavo
