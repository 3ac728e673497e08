#include "console/limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace console {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// One soft limit lowered for a test, and put back after it.
class SoftLimit {
 public:
  SoftLimit(int resource, rlim_t value) : resource_(resource) {
    getrlimit(resource, &saved_);
    set(value);
  }
  ~SoftLimit() { setrlimit(resource_, &saved_); }
  void set(rlim_t value) {
    rlimit l = saved_;
    l.rlim_cur = value;
    ASSERT_EQ(setrlimit(resource_, &l), 0);
  }

 private:
  int resource_;
  rlimit saved_;
};

TEST(Limits, AddressSpaceLeftIsTheLimitLessWhatIsMapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps more than any limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer maps more than any limit allows";
#endif
#endif
  rlimit l;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &l), 0);
  if (l.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the hard limit is set";
  SoftLimit limit(RLIMIT_AS, RLIM_INFINITY);
  EXPECT_EQ(address_space_left(), SIZE_MAX);
  // Far above what the process maps, then 32 MiB higher: 32 MiB more left.
  limit.set(rlim_t{1} << 40);
  const std::size_t left = address_space_left();
  EXPECT_LT(left, std::size_t{1} << 40);
  EXPECT_GT(left, (std::size_t{1} << 40) - 1024 * kMiB);
  limit.set((rlim_t{1} << 40) + 32 * kMiB);
  EXPECT_EQ(address_space_left(), left + 32 * kMiB);
  // What is mapped counts whether touched or not.
  void* p = mmap(nullptr, 64 * kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_EQ(address_space_left(), left + 32 * kMiB - 64 * kMiB);
  munmap(p, 64 * kMiB);
  // A limit below what is mapped leaves nothing.
  limit.set(kMiB);
  EXPECT_EQ(address_space_left(), 0u);
}

TEST(Limits, DescriptorsLeftCountOnlyTheOpenOnesBelowTheLimit) {
  rlimit l;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &l), 0);
  ASSERT_GE(l.rlim_max, rlim_t{256});
  // One descriptor above the limit to come, which takes no number below it.
  const int high = fcntl(0, F_DUPFD_CLOEXEC, 200);
  ASSERT_GE(high, 200);
  SoftLimit limit(RLIMIT_NOFILE, 64);
  const int left = descriptors_left();
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 64);
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(descriptors_left(), left - 5);
  // Every number left taken: none left, and the next open fails.
  while (static_cast<int>(fds.size()) < left)
    fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(descriptors_left(), 0);
  EXPECT_LT(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
  for (const int fd : fds) close(fd);
  EXPECT_EQ(descriptors_left(), left);
  close(high);
}

}  // namespace
}  // namespace console
