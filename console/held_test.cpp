#include "console/held.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/prova.h"

namespace console {
namespace {

// The bytes that write_out gives, through a stream in memory.
struct Captured {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  ~Captured() {
    if (file) std::fclose(file);
    std::free(data);
  }
  std::string text() {
    std::fflush(file);
    return std::string(data, size);
  }
};

using TmpDir = prova::Tmpdir;

int entries(const char* dir) {
  int n = 0;
  DIR* d = opendir(dir);
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  closedir(d);
  return n;
}

TEST(Held, KeepsOrderAndBytesAcrossTheSpill) {
  const std::string big(10000, 'z');
  const struct {
    const char* name;
    std::size_t cap;
    std::vector<std::string> pieces;
  } cases[] = {
      {"nothing", 8, {}},
      {"under the cap", 8, {"ab", "c"}},
      {"exactly the cap", 4, {"abcd"}},
      {"one piece over several caps", 3, {"abcdefghij"}},
      {"pieces across caps, with bytes of all values",
       5,
       {"ab", std::string("\0\xff\r\n", 4), "", "xyz0123456789", "q"}},
      {"many small pieces", 7, {"1", "22", "333", "4444", "55555", "666666", "7777777"}},
      {"a large piece", 1000, {"head", big, "tail"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prova::Cartella cartella;
    TmpDir tmp(cartella.percorso());
    Held held(c.cap);
    std::string whole;
    for (const std::string& p : c.pieces) {
      held.append(p);
      whole += p;
    }
    EXPECT_TRUE(held.ok());
    EXPECT_EQ(held.empty(), whole.empty());
    // The spill file has no name anywhere.
    EXPECT_EQ(entries(cartella.percorso().c_str()), 0);
    // Given again and again, as the diagnostics of a list read once are for every record.
    std::string replayed;
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(held.replay([&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        replayed += piece;
        return true;
      }));
    }
    EXPECT_EQ(replayed, whole + whole);
    Captured out;
    EXPECT_TRUE(held.write_out(out.file));
    EXPECT_EQ(out.text(), whole);
    EXPECT_TRUE(held.empty());
    // Held again after the write: only the new bytes come out.
    held.append("again");
    Captured more;
    EXPECT_TRUE(held.write_out(more.file));
    EXPECT_EQ(more.text(), "again");
  }
}

// The modes of the open files whose path begins with dir, from /proc/self/fd.
std::vector<unsigned> open_files_in(const std::string& dir) {
  std::vector<unsigned> modes;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) {
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    struct stat st {};
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(dir + "/", 0) == 0 &&
        stat(link.c_str(), &st) == 0)
      modes.push_back(st.st_mode & 07777);
  }
  closedir(d);
  return modes;
}

TEST(Held, TheSpillFileIsPrivateAndInTmpdir) {
  prova::Cartella cartella;
  const std::string dir = std::filesystem::canonical(cartella.percorso());  // as links show it
  TmpDir tmp(dir);
  Held held(4);
  EXPECT_TRUE(open_files_in(dir).empty());
  held.append("abcdefgh");
  EXPECT_EQ(open_files_in(dir), std::vector<unsigned>{0600});
  Captured out;
  EXPECT_TRUE(held.write_out(out.file));
  EXPECT_TRUE(open_files_in(dir).empty());
}

// A spill that fails keeps every byte that came before it, in order, and drops the rest.
TEST(Held, ASpillThatFailsKeepsWhatCameBefore) {
  const struct {
    const char* name;
    const char* tmpdir;  // nullptr: a folder of the test's own
    rlim_t file_limit;   // the largest file the process may write
    const char* kept;
    int error;  // why holding ended
  } cases[] = {
      {"no folder for the spill file", "/nonexistent/tavo-held", RLIM_INFINITY, "abcd", ENOENT},
      {"the second spill fails part way", nullptr, 6, "abcdefgh", EFBIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prova::Cartella cartella;
    TmpDir tmp(c.tmpdir ? c.tmpdir : cartella.percorso());
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);  // a write past it just fails
    rlimit limit = old;
    limit.rlim_cur = std::min(c.file_limit, old.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limit);
    Held held(4);
    held.append("ab");
    EXPECT_TRUE(held.ok());  // still in memory
    held.append("cdefghij");
    EXPECT_FALSE(held.ok());
    EXPECT_EQ(held.error(), c.error);
    held.append("kl");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_signal);
    Captured out;
    EXPECT_FALSE(held.write_out(out.file));
    EXPECT_EQ(out.text(), c.kept);
  }
}

TEST(Held, AFailedWriteOutIsReported) {
  prova::Cartella cartella;
  TmpDir tmp(cartella.percorso());
  Held held(4);
  held.append("abcdefg");  // in the spill file and in memory
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(held.write_out(full));
  std::fclose(full);
}

}  // namespace
}  // namespace console
