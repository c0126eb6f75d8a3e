// What a present hands the X server inside its requests: the bounding box where it is
// small, else the rectangles themselves where they are, else nothing (shared memory).
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <vector>

#include "x11_put.h"

namespace {

using device::window::Rect;
using device::x11::WindowPut;

TEST(WindowPut, SendsTheBoxTheRectanglesOrNothing) {
  // 128 KiB is 32768 pixels: a 256 x 128 box.
  struct Case {
    const char* what;
    std::vector<Rect> rects;
    std::vector<Rect> sent;
  };
  const Case cases[] = {
      {"nothing changed", {}, {}},
      {"one small rectangle", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
      {"two near ones go as their box", {{0, 0, 10, 10}, {200, 100, 56, 28}}, {{0, 0, 256, 128}}},
      {"a box just over the limit, the rectangles small",
       {{0, 0, 10, 10}, {200, 100, 56, 29}},
       {{0, 0, 10, 10}, {200, 100, 56, 29}}},
      {"far apart corners", {{0, 0, 32, 1}, {1248, 959, 32, 1}}, {{0, 0, 32, 1}, {1248, 959, 32, 1}}},
      {"exactly the limit", {{0, 0, 256, 128}}, {{0, 0, 256, 128}}},
      {"too much in all", {{0, 0, 256, 128}, {0, 500, 1, 1}}, {}},
      {"the whole window", {{0, 0, 1280, 960}}, {}},
  };
  std::vector<Rect> sent = {{1, 2, 3, 4}};  // whatever was there before goes
  for (const Case& c : cases) {
    WindowPut::choose(c.rects, sent);
    EXPECT_EQ(sent, c.sent) << c.what;
  }
}

}  // namespace
