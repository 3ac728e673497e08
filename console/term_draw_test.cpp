#include "console/term_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console::term {
namespace {

TEST(SmallNotice, FitsTheWindowAndStillGivesTheSize) {
  using Rows = std::vector<std::string>;
  const struct {
    int cols, rows;
    Rows want;
  } cases[] = {
      {78, 25, {"Finestra troppo piccola: servono almeno 79x20"}},
      {45, 1, {"Finestra troppo piccola: servono almeno 79x20"}},
      {40, 10, {"Finestra troppo piccola: servono almeno", "79x20"}},
      {30, 2, {"Finestra troppo piccola:", "servono almeno 79x20"}},
      {20, 3, {"Finestra troppo", "piccola: servono", "almeno 79x20"}},
      {44, 1, {"Servono 79x20"}},
      {12, 2, {"Servono", "79x20"}},
      {6, 1, {"79x20"}},
      {4, 4, {"79x", "20"}},
      {4, 1, {"79x"}},
      {2, 3, {"79", "x", "20"}},
      {1, 1, {"7"}},
      {0, 5, {}},
      {5, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    const Rows got = small_notice(c.cols, c.rows);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(got.size(), static_cast<std::size_t>(std::max(c.rows, 0)));
    for (const std::string& row : got) EXPECT_LE(row.size(), static_cast<std::size_t>(c.cols));
  }
}

}  // namespace
}  // namespace console::term
