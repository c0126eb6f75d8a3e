#pragma once
// Reads back the PNGs the tools write (indexed, and truecolour), for comparing them with canvases.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/canvas.h"

namespace testing_support {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> index;                   // one palette index a pixel, row by row
  std::vector<std::array<std::uint8_t, 3>> palette;  // RGB per entry
  std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
  friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

// nullopt if the file is missing or not a palette PNG.
std::optional<IndexedImage> read_indexed_png(const std::string& path);

// The image's palette indices as a canvas, pixel for pixel; nullopt unless it holds a
// whole screen's pixels.
std::optional<device::Canvas> canvas_of(const IndexedImage& image);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> pixels;  // row by row
  const std::array<std::uint8_t, 3>& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// nullopt if the file is missing or not a truecolour PNG without alpha.
std::optional<RgbImage> read_rgb_png(const std::string& path);

}  // namespace testing_support
