// The size of the show's own surface on Wayland: the window's device pixels where the
// output's scale is whole, its logical pixels where it is fractional.
#include "device/window/wayland/wayland_presenter.h"

#include <gtest/gtest.h>

namespace {

using device::window::wayland::SurfaceSize;

TEST(WaylandSurfaceSize, DevicePixelsAtWholeScalesOnly) {
  struct Case {
    const char* what;
    int w, h, dw, dh;
    SurfaceSize want;
  };
  const Case cases[] = {
      {"scale 1", 1280, 960, 1280, 960, {1280, 960, 1}},
      {"a HiDPI output", 640, 480, 1280, 960, {1280, 960, 2}},
      {"scale 3, odd sizes", 641, 479, 1923, 1437, {1923, 1437, 3}},
      {"a fractional scale", 640, 480, 960, 720, {640, 480, 1}},
      {"a whole scale one way only", 640, 480, 1280, 720, {640, 480, 1}},
      {"fewer device pixels than logical ones", 640, 480, 320, 240, {640, 480, 1}},
      {"not yet sized", 0, 0, 0, 0, {0, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(device::window::wayland::surface_size(c.w, c.h, c.dw, c.dh), c.want) << c.what;
}

}  // namespace
