// The whole show on the virtual clock: its steps in order, what each leaves on the screen,
// and the length of its waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"

namespace {

using device::Canvas;
using testing_support::count_colour;
using testing_support::Headless;

constexpr int kAll = Canvas::width * Canvas::height;

TEST(Show, StepsLeaveTheScreenAsTheNextStepExpects) {
  std::vector<std::string> steps;
  {
    Headless h;
    logo();
    EXPECT_GT(count_colour(h.screen(), 15), 0) << "the word stays, crossed by black rings";
    EXPECT_EQ(count_colour(h.screen(), 15) + count_colour(h.screen(), 4) + count_colour(h.screen(), 0), kAll);
    tyhjenna();
    for (const auto& [x, y] : {std::pair{36, 49}, std::pair{604, 431}, std::pair{320, 240}}) {
      EXPECT_EQ(h.screen().at(x, y), 0) << "the black box reaches (" << x << ", " << y << ")";
    }
    fillaus(3, 13);
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    nelio();
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    ukko();
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    stardest();
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    fillaus(15, 13);
    EXPECT_EQ(count_colour(h.screen(), 15), kAll);
    creditit();
    EXPECT_EQ(count_colour(h.screen(), 0), kAll);
    EXPECT_EQ(h.waited_ms(), 87964);
    steps = h.trace();
  }

  // The show's own sequence makes exactly these calls, in this order.
  Headless whole;
  esitys();
  EXPECT_EQ(whole.trace(), steps);
  EXPECT_EQ(whole.now_ms(), 87964);
  EXPECT_EQ(whole.trace().back(), "delay 300");
}

}  // namespace
