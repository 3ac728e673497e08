/*
 * Runs command lines through the interpreter against real scratch folders and checks the result
 * code together with the state it leaves behind. The drive table is one static object for the
 * whole process, and each command also moves the process's working folder, so tests sharing a
 * process must run one after another. The fixture therefore remaps both drives and returns to the
 * root of C: before each test. Files are made and read back through host paths, so a wrong drive
 * mapping shows up as well.
 */
#include "console/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/prova.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// Drives C: and D: on two scratch folders, C: current at its root.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // map_drive keeps the realpath of a folder, so the expected paths are resolved too; a
    // temporary folder reached through a link would otherwise fail each comparison.
    c_ = fs::weakly_canonical(c_dir_.percorso()).string();
    d_ = fs::weakly_canonical(d_dir_.percorso()).string();
    ASSERT_TRUE(map_drive('C', c_));
    ASSERT_TRUE(map_drive('d', d_));
    // map_drive only changes the table. It takes a command to make C: current again after a test
    // that ended on D:, and to move the process into the new folder.
    ASSERT_EQ(run_command("c:"), 0);
    ASSERT_EQ(run_command("cd\\"), 0);
  }
  void TearDown() override { map_drive('C', "/"); }

  void where(char drive, const std::string& folder) {
    EXPECT_EQ(current_drive(), drive);
    EXPECT_EQ(drive_folder(drive), folder);
    EXPECT_EQ(prova::qui(), folder);
  }

  prova::Cartella c_dir_;
  prova::Cartella d_dir_;
  std::string c_, d_;
};

TEST_F(Commands, DrivesKeepTheirOwnCurrentFolders) {
  fs::create_directory(c_ + "/uno");
  fs::create_directory(d_ + "/due");
  EXPECT_EQ(run_command("cd uno"), 0);
  where('C', c_ + "/uno");
  EXPECT_EQ(run_command("D:"), 0);
  where('D', d_);
  EXPECT_EQ(run_command("cd due"), 0);
  EXPECT_EQ(run_command("c:"), 0);
  where('C', c_ + "/uno");
  EXPECT_EQ(drive_folder('D'), d_ + "/due");
  // Blanks around the line are trimmed and the command word is lowercased; "cd\" is one word,
  // while "cd \" below takes the two-word branch.
  EXPECT_EQ(run_command("  CD\\  "), 0);
  where('C', c_);
  EXPECT_EQ(run_command("cd \\"), 0);
  where('C', c_);
  // An unmapped drive changes nothing.
  EXPECT_EQ(run_command("q:"), 1);
  where('C', c_);
  EXPECT_FALSE(map_drive('1', c_));
  EXPECT_FALSE(map_drive('E', c_ + "/missing"));
}

TEST_F(Commands, CdMatchesNamesWithoutCaseExactFirst) {
  for (const char* f : {"Docume~1", "docume~1", "DOCUME~2"}) fs::create_directory(c_ + "/" + f);
  prova::scrivi(c_ + "/file", "x");
  // The link leads to a real folder, yet "cd link" must fail: find_entry uses lstat, which reports
  // the link itself.
  fs::create_directory_symlink(d_, c_ + "/link");
  struct Caso {
    const char* riga;
    int esito;
    std::string cartella;
  };
  // "DOCUME~1" has no exact match, so the first in byte order wins: "Docume~1", as D (0x44) sorts
  // before d (0x64).
  const Caso casi[] = {
      {"cd docume~1", 0, c_ + "/docume~1"},
      {"cd Docume~1", 0, c_ + "/Docume~1"},
      {"cd DOCUME~1", 0, c_ + "/Docume~1"},
      {"cd docume~2", 0, c_ + "/DOCUME~2"},
      {"cd missing", 1, c_},
      {"cd file", 1, c_},
      {"cd link", 1, c_},
      {"CD docume~2", 0, c_ + "/DOCUME~2"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.riga);
    // Each row starts from the root, since names are looked up in the current folder and a
    // successful row leaves it.
    ASSERT_EQ(run_command("cd\\"), 0);
    EXPECT_EQ(run_command(c.riga), c.esito);
    where('C', c.cartella);
  }
}

TEST_F(Commands, DirListsTheFolderIntoAFileThatListsItself) {
  fs::create_directory(c_ + "/sub");
  for (const char* f : {"b", "B", "a", "\xE9t\xE9", "Z z"}) prova::scrivi(c_ + "/" + f, "x");
  EXPECT_EQ(run_command("dir /b > 1.txt"), 0);
  // The names there before in byte order, the new file last, CR LF after each.
  EXPECT_EQ(prova::leggi(c_ + "/1.txt"), "B\r\nZ z\r\na\r\nb\r\nsub\r\n\xE9t\xE9\r\n1.txt\r\n");
  // An old file is emptied and keeps its place; the spelling ">name" works too.
  EXPECT_EQ(run_command("DIR /B >1.txt"), 0);
  // Now 1.txt is sorted with the rest, and "1" (0x31) comes before "B" (0x42). Bytes compare as
  // unsigned, so 0xE9 stays last.
  EXPECT_EQ(prova::leggi(c_ + "/1.txt"), "1.txt\r\nB\r\nZ z\r\na\r\nb\r\nsub\r\n\xE9t\xE9\r\n");
  where('C', c_);
}

TEST_F(Commands, DirNeverWritesThroughALink) {
  prova::scrivi(d_ + "/target", "keep");
  fs::create_symlink(d_ + "/target", c_ + "/1.txt");
  // The exclusive open finds the link and fails with EEXIST; the second open has O_NOFOLLOW, so it
  // fails before anything is truncated.
  EXPECT_EQ(run_command("dir /b > 1.txt"), 1);
  EXPECT_EQ(prova::leggi(d_ + "/target"), "keep");
}

TEST_F(Commands, DelRemovesOneFileOfTheCurrentFolder) {
  prova::scrivi(c_ + "/1.TXT", "x");
  fs::create_directory(c_ + "/folder");
  EXPECT_EQ(run_command("del 1.txt"), 0);
  EXPECT_FALSE(prova::esiste(c_ + "/1.TXT"));
  EXPECT_EQ(run_command("del 1.txt"), 1);
  // For del, find_entry skips folders, so the name counts as not found and unlink is not reached.
  EXPECT_EQ(run_command("del folder"), 1);
  EXPECT_TRUE(fs::is_directory(c_ + "/folder"));
}

TEST_F(Commands, RefusesEverythingElse) {
  fs::create_directory(c_ + "/sub");
  prova::scrivi(c_ + "/sub/keep", "x");
  prova::scrivi(d_ + "/keep", "x");
  // Starting one level down gives ".." a real folder to reach, so a wrongly accepted line would
  // show in where().
  ASSERT_EQ(run_command("cd sub"), 0);
  const char* righe[] = {"",
                         "   ",
                         "dir",
                         "dir /b",
                         "dir /w > x",
                         "dir /b > ",
                         "dir /b > a b",
                         "dir /b > ..\\x",
                         "dir /b > ../x",
                         "dir /b > c:x",
                         "cd ..",
                         "cd .",
                         "cd a/b",
                         "cd ../sub",
                         "cd\\ sub",
                         "cd",
                         "del",
                         "del ..\\keep",
                         "del ../keep",
                         "del /keep",
                         "del keep extra",
                         "echo hi > x",
                         "rm -rf x",
                         "command /c dir",
                         "1:",
                         "c:\\",
                         "cd.."};
  for (const char* r : righe) {
    SCOPED_TRACE(r);
    EXPECT_EQ(run_command(r), 1);
    where('C', c_ + "/sub");
  }
  EXPECT_EQ(run_command(std::string("del ") + d_ + "/keep"), 1);
  // Nothing was made or removed anywhere.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(c_ + "/sub"), {}).size(), 1u);
  EXPECT_TRUE(prova::esiste(c_ + "/sub/keep"));
  EXPECT_TRUE(prova::esiste(d_ + "/keep"));
  // From sub, "../x" would land here, outside the folder counted above.
  EXPECT_FALSE(prova::esiste(c_ + "/x"));
}

}  // namespace
}  // namespace console
