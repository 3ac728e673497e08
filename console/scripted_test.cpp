#include "console/scripted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

TEST(ScriptedConsole, ReportIsOneLineOnStandardErrorAfterTheName) {
  Pipe p;
  ScriptedConsole con(p.fd[0]);
  testing::internal::CaptureStderr();
  con.report("Impossibile aprire il file dir.txt!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavo: Impossibile aprire il file dir.txt!\n");
}

}  // namespace
}  // namespace console
