#include "console/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace console {
namespace {

TEST(Spazio, ZeroedWhenAskedSmallOrLargeOnEitherPages) {
  for (Pagine pagine : {Pagine::grandi, Pagine::piccole}) {
    for (std::size_t n : {std::size_t{100}, std::size_t{5} << 20, (std::size_t{6} << 20) + 1}) {
      SCOPED_TRACE(testing::Message() << n << (pagine == Pagine::grandi ? " large" : " small"));
      {
        // Dirty some memory of the same size first, so that reuse would show.
        Spazio<char> sporco(n, pagine);
        std::memset(sporco.dati(), 0x5A, n);
      }
      Spazio<char> s(n, true, pagine);
      EXPECT_EQ(s.size(), n);
      EXPECT_TRUE(std::all_of(s.dati(), s.dati() + n, [](char c) { return c == 0; }));
      // Every byte can be written, up to the last.
      std::memset(s.dati(), 1, n);
    }
  }
}

TEST(Spazio, GrowsOnlyWhenTooSmall) {
  Spazio<int> s(10);
  int* prima = s.dati();
  s.almeno(5);
  EXPECT_EQ(s.dati(), prima);
  s.almeno(1000);
  EXPECT_GE(s.size(), 1000u);
  s.dati()[999] = 1;
}

}  // namespace
}  // namespace console
