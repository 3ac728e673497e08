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

// A status row below the window shows on its last row while it has something to say.
TEST(ModelRow, AStatusRowBelowTheWindowTakesTheLastRowWhileNotBlank) {
  Screen s;
  Screen vuoto;
  s.move(3, 22);
  s.print("Confronto in corso");
  const struct {
    const Screen* screen;
    int row, rows, status, want;
  } cases[] = {
      {&s, 21, 21, 22, 22},      // 80x21: row 22 on row 21
      {&s, 20, 21, 22, 20},      // the other rows are themselves
      {&s, 20, 20, 22, 22},      // 80x20: over the panel's last row
      {&s, 22, 22, 22, 22},      // in view: where it is
      {&s, 25, 25, 22, 25},      // in view, the last row its own
      {&s, 21, 21, 0, 21},       // no status row
      {&vuoto, 21, 21, 22, 21},  // a blank status row leaves the last row alone
  };
  for (const auto& c : cases)
    EXPECT_EQ(model_row(*c.screen, c.row, c.rows, c.status), c.want)
        << c.row << " of " << c.rows << ", status " << c.status;
}

}  // namespace
}  // namespace console::term
