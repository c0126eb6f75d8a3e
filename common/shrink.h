#pragma once
#include <vector>

#include "device/canvas.h"
#include "common/region.h"

namespace tools {

// A picture in 8-bit sRGB, rows top to bottom.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<device::Rgb> pixels;

  const device::Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The region of the canvas shrunk to width x height (each from 1 to the region's): every
// pixel the average of the part of the region it covers, weighted by area and taken in
// linear light, so that a fine pattern of two colours keeps its brightness. A pixel that
// covers one colour only keeps that colour exactly.
RgbImage shrink(const device::Canvas& canvas, const Region& region, int width, int height);

}  // namespace tools
