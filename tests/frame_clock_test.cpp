// The frame clock: which frames of a video fall in each wait of the show.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "showtime/frame_clock.h"

namespace {

// Waits of random lengths (0 included) one after another, as the show makes them: every
// frame must come out exactly once, in order, inside the wait that holds its exact time
// k * 1000 / fps, and its rounded-down time must fall in the same wait.
TEST(FrameClock, EveryFrameOnceInTheWaitThatHoldsIt) {
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> length(0, 70);
  for (const int fps : {1, 7, 24, 25, 30, 50, 60, 144, 1000}) {
    for (const std::int64_t from : {0, 1, 999, 1234}) {
      const showtime::FrameClock clock{fps, from};
      std::int64_t next = 0;
      std::int64_t start = 0;
      while (start < 5000) {
        const int ms = length(rng);
        const auto range = clock.during(start, ms);
        ASSERT_EQ(range.first, next) << "fps " << fps << " from " << from << " at " << start;
        for (std::int64_t k = range.first; k < range.last; ++k) {
          // start <= from + k * 1000 / fps < start + ms, in whole numbers.
          const std::int64_t ticks = from * fps + k * 1000;
          EXPECT_LE(start * fps, ticks);
          EXPECT_LT(ticks, (start + ms) * fps);
          EXPECT_GE(clock.time_ms(k), start);
          EXPECT_LT(clock.time_ms(k), start + ms);
        }
        next = range.last;
        start += ms;
      }
      EXPECT_EQ(next, clock.count_until(start));
    }
  }
}

TEST(FrameClock, CountsOfAClip) {
  struct Case {
    int fps;
    std::int64_t from, to, frames;
  };
  const Case cases[] = {
      {60, 0, 1000, 60},     {30, 500, 1500, 30}, {24, 0, 1010, 25},  // 24.24 frames start in it
      {60, 0, 87964, 5278},  {60, 1, 2, 1},        {1000, 0, 3, 3},
      {7, 0, 1, 1},          {7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((showtime::FrameClock{c.fps, c.from}.count_until(c.to)), c.frames) << c.fps << " " << c.from << " " << c.to;
  }
  // Ten hours at 1000 fps: no drift, no overflow.
  EXPECT_EQ((showtime::FrameClock{1000, 0}.count_until(36'000'000)), 36'000'000);
  EXPECT_EQ((showtime::FrameClock{60, 0}.time_ms(std::int64_t{36'000'000} / 1000 * 60)), 36'000'000);
}

}  // namespace
