// The Win32 window's own pixels: after every update each pixel is what the picture, its
// black margin and the overlay put there (held against device/picture's description of
// one pixel), and every pixel that changed lies in a rectangle the update hands to GDI,
// or the window would go on showing the old one there.
#include "device/win32/window_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/change_tracker.h"

namespace {

using device::Canvas;
using device::ChangeTracker;
using device::Rgb;
using device::win32::Overlay;
using device::win32::Rect;
using device::win32::WindowPixels;

std::string at(int x, int y) {
  std::string text = std::to_string(x);
  text.append(", ").append(std::to_string(y));
  return text;
}

std::uint32_t xrgb(Rgb c) { return 0xFF000000U | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

std::vector<std::uint32_t> copy_of(const WindowPixels& p) {
  std::vector<std::uint32_t> all;
  for (int y = 0; y < p.height(); ++y) all.insert(all.end(), p.row(y), p.row(y) + p.width());
  return all;
}

// The first pixel that is not what the layout, the canvas and the overlay make of it.
std::string wrong_pixel(const WindowPixels& p, const Canvas& canvas, const Overlay* overlay) {
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      Rgb want = device::win32::picture_pixel(p.layout(), canvas, x, y);
      if (overlay != nullptr && x >= overlay->at.x && x < overlay->at.x + overlay->at.w && y >= overlay->at.y &&
          y < overlay->at.y + overlay->at.h) {
        want = device::win32::blend(overlay->pixel(x - overlay->at.x, y - overlay->at.y), want);
      }
      if (p.row(y)[x] != xrgb(want)) return at(x, y);
    }
  }
  return "";
}

// The first pixel that changed from `before` outside every rectangle sent.
std::string unsent_change(const WindowPixels& p, const std::vector<std::uint32_t>& before, std::span<const Rect> sent) {
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      if (p.row(y)[x] == before[static_cast<std::size_t>(y) * p.width() + x]) continue;
      bool in = false;
      for (const Rect& r : sent) in = in || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
      if (!in) return at(x, y);
    }
  }
  return "";
}

void draw_changes(Canvas& canvas) {
  canvas.row(3)[2] = 4;      // far left
  canvas.row(3)[630] = 5;    // the same row, far right
  for (int i = 0; i < 200; ++i) canvas.row(100 + i)[150 + i] = 15;  // a diagonal
  canvas.row(479)[639] = 1;  // the last pixel
}

struct SizeCase {
  const char* name;
  int width, height;
  int scale;  // as the layout puts the picture: 0 shrunk
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class WindowPixelsAt : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowPixelsAt, HoldThePictureAndSendWhatChanged) {
  const SizeCase& c = GetParam();
  Canvas canvas;
  for (int y = 0; y < Canvas::height; ++y) {
    for (int x = 0; x < Canvas::width; ++x) canvas.row(y)[x] = static_cast<std::uint8_t>((x / 5 + y / 3) % 16);
  }
  ChangeTracker changes;
  WindowPixels pixels;
  pixels.resize(c.width, c.height);
  EXPECT_EQ(pixels.layout().scale, c.scale);
  const std::span<const Rect> first = pixels.update(canvas, changes.update(canvas), nullptr);
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0], (Rect{0, 0, c.width, c.height}));
  EXPECT_EQ(wrong_pixel(pixels, canvas, nullptr), "");

  draw_changes(canvas);
  std::vector<std::uint32_t> before = copy_of(pixels);
  std::vector<Rect> sent;
  for (const Rect& r : pixels.update(canvas, changes.update(canvas), nullptr)) sent.push_back(r);
  EXPECT_EQ(wrong_pixel(pixels, canvas, nullptr), "");
  EXPECT_EQ(unsent_change(pixels, before, sent), "");

  // Nothing changed: nothing to send.
  EXPECT_TRUE(pixels.update(canvas, changes.update(canvas), nullptr).empty());

  // An overlay comes, then goes: what it covered is the picture again, and sent.
  Overlay overlay;
  overlay.at = {10, c.height - 40, c.width - 20, 30};
  overlay.argb.assign(static_cast<std::size_t>(overlay.at.w) * overlay.at.h, 0x80FFFFFFU);
  before = copy_of(pixels);
  sent.clear();
  for (const Rect& r : pixels.update(canvas, changes.update(canvas), &overlay)) sent.push_back(r);
  EXPECT_EQ(wrong_pixel(pixels, canvas, &overlay), "");
  EXPECT_EQ(unsent_change(pixels, before, sent), "");
  before = copy_of(pixels);
  sent.clear();
  for (const Rect& r : pixels.update(canvas, changes.update(canvas), nullptr)) sent.push_back(r);
  EXPECT_EQ(wrong_pixel(pixels, canvas, nullptr), "");
  EXPECT_EQ(unsent_change(pixels, before, sent), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowPixelsAt,
                         testing::Values(SizeCase{"Scale1", 640, 480, 1}, SizeCase{"Scale2Centred", 1400, 1050, 2},
                                         SizeCase{"Scale1WithMargins", 1001, 701, 1},
                                         SizeCase{"Shrunk", 500, 400, 0}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
