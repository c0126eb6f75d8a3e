#pragma once
#include <optional>
#include <string_view>

#include "device/canvas.h"

namespace tools {

// A rectangle of the screen, in pixels; by default the whole screen.
struct Region {
  int x = 0;
  int y = 0;
  int width = device::Canvas::width;
  int height = device::Canvas::height;
};

// "X,Y,W,H": W x H pixels from column X, row Y, wholly on the screen. nullopt otherwise.
std::optional<Region> parse_region(std::string_view text);

struct PixelSize {
  int width = 0;
  int height = 0;
};

// "WxH", each at least 1 and at most the screen's. nullopt otherwise.
std::optional<PixelSize> parse_size(std::string_view text);

}  // namespace tools
