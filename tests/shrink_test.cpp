// A region of the screen shrunk by area, in linear light (--size).
#include <gtest/gtest.h>

#include <cstdint>

#include "device/canvas.h"
#include "common/region.h"
#include "common/shrink.h"

namespace {

device::Canvas filled(std::uint8_t colour) {
  device::Canvas canvas;
  canvas.fill(colour);
  return canvas;
}

bool same(const device::Rgb& a, const device::Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Shrink, OneColourStaysExactlyThatColour) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    // Steps that are not whole numbers make pixels straddle canvas pixels.
    const tools::RgbImage image = tools::shrink(filled(colour), {3, 5, 631, 470}, 7, 5);
    ASSERT_EQ(image.pixels.size(), 35U);
    for (const device::Rgb& p : image.pixels) EXPECT_TRUE(same(p, device::vga_palette[colour])) << int{colour};
  }
}

TEST(Shrink, AveragesInLinearLightByArea) {
  // Black and white columns; colour 16 (black) keeps only its low four bits.
  device::Canvas canvas = filled(4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) canvas.row(10 + y)[20 + x] = x % 2 == 0 ? 15 : 16;
  }
  // Half white in linear light is 188 in sRGB (a plain average of the levels would be 128).
  const tools::RgbImage half = tools::shrink(canvas, {20, 10, 6, 4}, 3, 2);
  for (const device::Rgb& p : half.pixels) EXPECT_TRUE(same(p, {188, 188, 188})) << int{p.r};

  // Three columns (white, black, white) into two pixels: each covers one white column
  // and half the black one, so two thirds white, which is 213.
  const tools::RgbImage thirds = tools::shrink(canvas, {20, 10, 3, 4}, 2, 1);
  ASSERT_EQ(thirds.pixels.size(), 2U);
  for (const device::Rgb& p : thirds.pixels) EXPECT_TRUE(same(p, {213, 213, 213})) << int{p.r};

  // Nothing outside the region counts: the red around it stays out.
  const tools::RgbImage white = tools::shrink(canvas, {20, 10, 1, 4}, 1, 1);
  EXPECT_TRUE(same(white.at(0, 0), {255, 255, 255}));
}

}  // namespace
