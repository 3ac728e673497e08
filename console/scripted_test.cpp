#include "console/scripted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace console {
namespace {

// A pipe whose read end is given to the console; the write end is closed when it goes.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void write(const std::string& bytes) {
    EXPECT_EQ(::write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    ::close(fd[1]);
    fd[1] = -1;
  }
};

std::vector<int> keys(ScriptedConsole& con, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(con.key());
  return out;
}

TEST(ScriptedConsole, BytesInOrderThenEscape) {
  Pipe p;
  p.write(std::string("1\0?", 3));
  p.close_writer();
  ScriptedConsole con(p.fd[0]);
  EXPECT_EQ(keys(con, 5), (std::vector<int>{'1', 0, '?', kEscape, kEscape}));
}

TEST(ScriptedConsole, NonBlockingInputIsWaitedFor) {
  Pipe p;
  ASSERT_EQ(fcntl(p.fd[0], F_SETFL, fcntl(p.fd[0], F_GETFL) | O_NONBLOCK), 0);
  ScriptedConsole con(p.fd[0]);
  // The keys come while the console waits: no key yet is no end of input.
  std::thread writer([&p] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.write("2");
    p.close_writer();
  });
  const std::vector<int> got = keys(con, 2);
  writer.join();
  EXPECT_EQ(got, (std::vector<int>{'2', kEscape}));
}

// What the end of the keys says on standard error: nothing after some keys; a line when there
// was no key at all, or when the keys could not be read (a directory gives EISDIR).
TEST(ScriptedConsole, EndOfKeysSaysWhyOnlyWhenNoKeyCame) {
  struct Case {
    const char* label;
    const char* keys;  // written to a pipe; nullptr: the console reads a directory
    const char* said;  // the start of what goes to standard error
  } cases[] = {
      {"some keys", "1", ""},
      {"no key", "", "tavo: nessun tasto sullo standard input: fine come con ESC\n"},
      {"unreadable", nullptr, "tavo: impossibile leggere i tasti dallo standard input ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pipe p;
    int fd = p.fd[0];
    if (c.keys) {
      p.write(c.keys);
      p.close_writer();
    } else {
      fd = ::open("/", O_RDONLY | O_DIRECTORY);
      ASSERT_GE(fd, 0);
    }
    ScriptedConsole con(fd);
    testing::internal::CaptureStderr();
    const std::vector<int> got = keys(con, 4);
    const std::string said = testing::internal::GetCapturedStderr();
    if (!c.keys) ::close(fd);
    EXPECT_EQ(got.back(), kEscape);
    EXPECT_EQ(said.substr(0, std::strlen(c.said)), c.said);
    if (!c.keys) {
      EXPECT_NE(said.find("fine come con ESC\n"), std::string::npos);
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), *c.said ? 1 : 0) << said;
  }
}

TEST(ScriptedConsole, ReportIsOneLineOnStandardErrorAfterTheName) {
  Pipe p;
  ScriptedConsole con(p.fd[0]);
  testing::internal::CaptureStderr();
  con.report("Impossibile aprire il file dir.txt!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavo: Impossibile aprire il file dir.txt!\n");
}

}  // namespace
}  // namespace console
