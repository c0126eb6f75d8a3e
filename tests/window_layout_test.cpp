// Where the window puts the picture: the scale and the rectangle for a window of each
// size, and the scale the window opens at on a desktop.
#include "device/picture/layout.h"

#include <gtest/gtest.h>

namespace {

using device::picture::Layout;

TEST(WindowLayout, PictureAtTheLargestWholeScaleCentredOrShrunkToFit) {
  struct Case {
    int w, h;
    Layout layout;
  };
  const Case cases[] = {
      {640, 480, {1, {0, 0, 640, 480}}},
      {1280, 960, {2, {0, 0, 1280, 960}}},
      {1920, 1080, {2, {320, 60, 1280, 960}}},
      // Odd sizes: the spare pixel goes right and below.
      {641, 481, {1, {0, 0, 640, 480}}},
      {1001, 701, {1, {180, 110, 640, 480}}},
      {1919, 1439, {2, {319, 239, 1280, 960}}},
      // The smaller side sets the scale.
      {3000, 500, {1, {1180, 10, 640, 480}}},
      {700, 5000, {1, {30, 2260, 640, 480}}},
      {2560, 1440, {3, {320, 0, 1920, 1440}}},
      {10240, 7680, {16, {0, 0, 10240, 7680}}},
      // Below 640 x 480 the picture shrinks to fit, keeping its shape.
      {320, 240, {0, {0, 0, 320, 240}}},
      {500, 300, {0, {50, 0, 400, 300}}},
      {100, 100, {0, {0, 12, 100, 75}}},
      {639, 480, {0, {0, 0, 639, 479}}},
      {1, 1, {0, {0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device::picture::fit(c.w, c.h), c.layout) << c.w << " x " << c.h;
  }
}

TEST(WindowLayout, OpensAtTheLargestWholeScaleThatLeavesTheMargin) {
  struct Case {
    int usable_w, usable_h;
    int scale;
  };
  const Case cases[] = {
      {1920, 1080, 2},  // 1280 x 960, as on most desktops
      {1344, 1024, 2},  // exactly room for twice with the margin
      {1343, 1024, 1},  // a pixel less
      {1024, 768, 1},
      {3840, 2160, 4},
      {800, 600, 1},    // no room for the margin: still the canvas's own size
      {0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device::picture::opening_scale(c.usable_w, c.usable_h), c.scale) << c.usable_w << " x " << c.usable_h;
  }
}

}  // namespace
