// The two wipes and the filled quadrilateral they are built on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "include/veltrano.h"

namespace {

using device::Canvas;
using testing_support::count_colour;
using testing_support::Headless;

// The fillpoly lines of a trace.
std::vector<std::string> fillpolys(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& line : trace) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The space in the prefix keeps longer names out.
    if (line.rfind("fillpoly ", 0) == 0) out.push_back(line);
  }
  return out;
}

TEST(Kulmio4, SetsColourFillThenFillsThePolygon) {
  Headless h;
  kulmio4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  // The whole trace is compared, so an extra call or a changed order fails too. Argument 9 becomes
  // the drawing colour and 10 the fill colour, both set before the polygon that uses them.
  const std::vector<std::string> expected = {"setcolor 9", "setfillstyle 1 10", "fillpoly 4 1 2 3 4 5 6 7 8"};
  EXPECT_EQ(h.trace(), expected);
}

TEST(Tyhjenna, GrowingBoxPassesAndPauses) {
  Headless h;
  // Colour 7 covers the whole screen first, so that the margin the wipe leaves can be told from
  // the black box.
  setfillstyle(1, 7);
  bar(0, 0, 639, 479);
  tyhjenna();
  const auto passes = fillpolys(h.trace());
  ASSERT_EQ(passes.size(), 187U);
  struct Pass {
    std::size_t k;
    const char* line;
  };
  // Top and bottom move one row a pass, and left and right three columns every two passes. Pass 3
  // has its left edge at 315 - 4.5, cut to 310, and its right edge at 325 + 4.5, cut to 329.
  for (const Pass p : {Pass{0, "fillpoly 4 315 235 325 235 325 245 315 245"},
                       Pass{1, "fillpoly 4 313 234 326 234 326 246 313 246"},
                       Pass{2, "fillpoly 4 312 233 328 233 328 247 312 247"},
                       Pass{3, "fillpoly 4 310 232 329 232 329 248 310 248"},
                       Pass{185, "fillpoly 4 37 50 602 50 602 430 37 430"},
                       Pass{186, "fillpoly 4 36 49 604 49 604 431 36 431"}}) {
    EXPECT_EQ(passes[p.k], p.line) << "pass " << p.k;
  }
  EXPECT_EQ(h.trace().back(), "delay 10") << "the last pass is followed by its pause";
  // 187 passes of 10 ms each.
  EXPECT_EQ(h.waited_ms(), 1870);

  // A black box from (36, 49) to (604, 431); the margin keeps what was there.
  const Canvas& s = h.screen();
  for (int y = 0; y < Canvas::height; ++y) {
    for (int x = 0; x < Canvas::width; ++x) {
      const bool inside = x >= 36 && x <= 604 && y >= 49 && y <= 431;
      ASSERT_EQ(s.at(x, y), inside ? 0 : 7) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(Fillaus, CurtainPassesRowsAndPauses) {
  for (const int thickness : {1, 3}) {
    std::vector<int> rows_after_first_pass;
    int delays = 0;
    Headless h([&](const Canvas& canvas, std::int64_t, int) {
      // The callback runs at each wait, and the first wait follows the first pass. Only that one
      // is sampled, because later passes cover these rows as well.
      if (delays++ == 0) {
        for (int y = 0; y < Canvas::height; ++y) {
          if (canvas.at(320, y) == 3) rows_after_first_pass.push_back(y);
        }
      }
    });
    setlinestyle(0, 0, thickness);
    fillaus(3, 13);
    const auto passes = fillpolys(h.trace());
    ASSERT_EQ(passes.size(), 130U);
    EXPECT_EQ(passes.front(), "fillpoly 4 0 0 640 0 640 1 0 1");
    // One edge stays at row 1 while the other goes from 0 to 516, which is 129 steps of 4 and past
    // the last row, 479.
    EXPECT_EQ(passes.back(), "fillpoly 4 0 516 640 516 640 1 0 1");
    EXPECT_EQ(h.waited_ms(), 1690);
    EXPECT_EQ(h.trace().back(), "delay 13");
    EXPECT_EQ(count_colour(h.screen(), 3), Canvas::width * Canvas::height);
    if (thickness == 1) {
      EXPECT_EQ(rows_after_first_pass, (std::vector<int>{0, 1})) << "the first pass paints rows 0 and 1";
    } else {
      EXPECT_EQ(rows_after_first_pass, (std::vector<int>{0, 1, 2})) << "a 3-pixel border widens the band";
    }
  }
}

TEST(Fillaus, LeavesTheBandColourForDrawingAndFilling) {
  {
    Headless h;
    fillaus(5, 13);
    // The line at row 10 lies inside this patch, so pixel (5, 10) shows 5 only if the line was
    // drawn in the colour fillaus left.
    setfillstyle(1, 1);  // a blue patch, without touching the drawing colour
    bar(0, 0, 100, 100);
    line(0, 10, 10, 10);
    EXPECT_EQ(h.screen().at(5, 10), 5) << "drawing colour";
  }
  Headless h;
  fillaus(5, 13);
  setcolor(1);  // a blue patch, without touching the fill
  setlinestyle(0, 0, 3);
  line(20, 25, 40, 25);
  // The bar goes over the middle of the line: (30, 25) lies in both and shows the fill, while (38,
  // 25) is right of the bar and still shows the line.
  bar(25, 20, 35, 30);
  EXPECT_EQ(h.screen().at(30, 25), 5) << "fill colour";
  EXPECT_EQ(h.screen().at(38, 25), 1);
}

}  // namespace
