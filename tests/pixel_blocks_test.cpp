// The canvas drawn into 32-bit buffers: each canvas pixel a whole block at its place, and
// nothing outside the span's blocks touched; a picture smaller than the canvas sampled.
#include "device/picture/pixel_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using device::Canvas;
using device::picture::Placement;
using device::Span;

// Fills each buffer before a draw so that pixels the draw left alone can be told apart: its top
// byte is 0x12, while the palette entries checked below have 0xFF there.
constexpr std::uint32_t kUntouched = 0x12345678;

Canvas numbered_canvas() {
  Canvas canvas;
  for (int y = 0; y < Canvas::height; ++y) {
    // Neighbours differ by 7 across and by 3 down, modulo 16, so a read that is one pixel off
    // gives another colour.
    for (int x = 0; x < Canvas::width; ++x) canvas.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
  }
  return canvas;
}

// A buffer with room around the picture and rows longer than it, as a window's are.
struct Buffer {
  int width;
  int height;
  std::ptrdiff_t stride;
  std::vector<std::uint32_t> pixels;

  // The stride has to be set before the pixels, whose count uses it; members are initialised in
  // the order they are declared.
  Buffer(int w, int h) : width(w), height(h), stride(w + 3), pixels(static_cast<std::size_t>(stride) * h, kUntouched) {}
  device::picture::Pixels32 out() { return {pixels.data(), stride}; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * stride + x)]; }
};

TEST(PixelBlocks, ASpanBecomesBlocksAtEachScale) {
  const Canvas canvas = numbered_canvas();
  const device::picture::Palette32 palette = device::picture::xrgb_palette();
  // Canvas row 3, columns 30 to 69, as the end is exclusive. At scale 2 that is buffer rows 11 and
  // 12, columns 71 to 150.
  const Span span{3, 30, 70};
  for (const int k : {1, 2, 3, 4, 5}) {
    const Placement at{k, 11, 5, Canvas::width * k, Canvas::height * k};
    Buffer buffer(at.x + at.w + 7, 9 * k + at.y + 2);
    device::picture::draw_span(canvas, span, palette, at, buffer.out());
    long wrong = 0;
    for (int y = 0; y < buffer.height; ++y) {
      for (int x = 0; x < buffer.width; ++x) {
        // Division truncates towards zero, so without the test for a negative offset the margin
        // just left of the picture would count as canvas column 0.
        const int cx = x - at.x < 0 ? -1 : (x - at.x) / k;
        const int cy = y - at.y < 0 ? -1 : (y - at.y) / k;
        const bool inside = cy == span.y && cx >= span.x0 && cx < span.x1;
        // The canvas is read only inside the span, since cx and cy may be -1 or past its edge.
        const std::uint32_t want = inside ? palette[canvas.at(cx, cy)] : kUntouched;
        if (buffer.at(x, y) != want && wrong++ == 0) {
          ADD_FAILURE() << "scale " << k << ": first wrong at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "scale " << k;
  }
}

TEST(PixelBlocks, TheColoursAreTheVgaPaletteOpaque) {
  const device::picture::Palette32 palette = device::picture::xrgb_palette();
  EXPECT_EQ(palette[0], 0xFF000000U);
  EXPECT_EQ(palette[6], 0xFFAA5500U);
  EXPECT_EQ(palette[9], 0xFF5555FFU);
  EXPECT_EQ(palette[15], 0xFFFFFFFFU);
}

TEST(PixelBlocks, AShrunkPictureSamplesTheCanvas) {
  const Canvas canvas = numbered_canvas();
  const device::picture::Palette32 palette = device::picture::xrgb_palette();
  const Placement at{0, 2, 1, 320, 200};
  Buffer buffer(325, 203);
  device::picture::draw_shrunk(canvas, palette, at, buffer.out());
  // Sampling rounds down: picture pixel (213, 177) takes canvas pixel (426, 424), from 426 and
  // 424.8.
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 199}, {100, 50}, {213, 177}}) {
    EXPECT_EQ(buffer.at(at.x + x, at.y + y), palette[canvas.at(x * 640 / 320, y * 480 / 200)]) << x << "," << y;
  }
  // One pixel just outside the picture on its left, right and bottom sides.
  EXPECT_EQ(buffer.at(1, 1), kUntouched);
  EXPECT_EQ(buffer.at(at.x + at.w, at.y), kUntouched);
  EXPECT_EQ(buffer.at(at.x, at.y + at.h), kUntouched);
}

}  // namespace
