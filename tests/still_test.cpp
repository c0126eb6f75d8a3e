// Parts of a still: a region of it (--crop) and the still shrunk by area (--size), as
// pieces and through orbiflux-render.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "child_process.h"
#include "png_reader.h"
#include "region.h"
#include "shrink.h"
#include "temp_dir.h"

namespace {

using testing_support::Result;
using testing_support::TempDir;

// The accepted cases reach the screen's last pixel (639,479) and its whole area, and "007" reads
// as decimal 7. The rejected ones miss by one where they can: 600 + 41 is 641, past the width of
// 640, and 470 + 11 is 481, past the height of 480. The last number does not fit an int, so it
// must not wrap round into a valid width.
TEST(Region, ParsesOnlyRegionsOnTheScreen) {
  struct Case {
    const char* text;
    std::optional<std::array<int, 4>> region;
  };
  const Case cases[] = {
      {"0,0,640,480", std::array{0, 0, 640, 480}},
      {"451,196,64,64", std::array{451, 196, 64, 64}},
      {"639,479,1,1", std::array{639, 479, 1, 1}},
      {"007,0,1,1", std::array{7, 0, 1, 1}},
      {"", std::nullopt},
      {"1,2,3", std::nullopt},
      {"1,2,3,4,", std::nullopt},
      {"1,2,3,4,5", std::nullopt},
      {"-1,0,10,10", std::nullopt},
      {"+1,0,10,10", std::nullopt},
      {"1, 2,3,4", std::nullopt},
      {"1;2;3;4", std::nullopt},
      {"0,0,0,10", std::nullopt},
      {"0,0,641,1", std::nullopt},
      {"600,0,41,10", std::nullopt},
      {"0,470,10,11", std::nullopt},
      {"0,0,99999999999,1", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<tools::Region> r = tools::parse_region(c.text);
    // Once this holds, c.region has a value whenever r has one, so it can be dereferenced below.
    ASSERT_EQ(r.has_value(), c.region.has_value()) << "'" << c.text << "'";
    if (r) {
      EXPECT_EQ((std::array{r->x, r->y, r->width, r->height}), *c.region) << c.text;
    }
  }
}

// The separator is a lower-case x, and both sides must be given, above zero and within the screen:
// 641x1 and 1x481 each break one limit by one.
TEST(Region, ParsesSizesUpToTheScreens) {
  struct Case {
    const char* text;
    std::optional<std::array<int, 2>> size;
  };
  const Case cases[] = {
      {"16x16", std::array{16, 16}}, {"640x480", std::array{640, 480}}, {"1x1", std::array{1, 1}},
      {"0x16", std::nullopt},        {"16", std::nullopt},             {"16x", std::nullopt},
      {"x16", std::nullopt},         {"16X16", std::nullopt},          {"641x1", std::nullopt},
      {"1x481", std::nullopt},       {"-1x2", std::nullopt},           {"16x16x16", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<tools::PixelSize> s = tools::parse_size(c.text);
    ASSERT_EQ(s.has_value(), c.size.has_value()) << "'" << c.text << "'";
    if (s) {
      EXPECT_EQ((std::array{s->width, s->height}), *c.size) << c.text;
    }
  }
}

device::Canvas filled(std::uint8_t colour) {
  device::Canvas canvas;
  // A default Canvas already has its full number of pixels; assign keeps that number and replaces
  // the values.
  canvas.pixels.assign(canvas.pixels.size(), colour);
  return canvas;
}

// No tolerance: an average that is one level off in one channel fails.
bool same(const device::Rgb& a, const device::Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Shrink, OneColourStaysExactlyThatColour) {
  // Across, each of the 7 pixels covers 631 / 7, about 90.14 canvas pixels, so its edges cut
  // through some; down, 470 / 5 is exactly 94. Shares that did not add up to the whole would shift
  // the colour.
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
  // Fills columns 20 to 25 of rows 10 to 13 and leaves colour 4 all round them, which would show
  // if a pixel outside the region were counted.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) canvas.row(10 + y)[20 + x] = x % 2 == 0 ? 15 : 16;
  }
  // Half white in linear light is 188 in sRGB (a plain average of the levels would be 128).
  const tools::RgbImage half = tools::shrink(canvas, {20, 10, 6, 4}, 3, 2);
  // Shrinking 6x4 to 3x2 gives each pixel a 2x2 block: one white column and one black.
  for (const device::Rgb& p : half.pixels) EXPECT_TRUE(same(p, {188, 188, 188})) << int{p.r};

  // Three columns (white, black, white) into two pixels: each covers one white column
  // and half the black one, so two thirds white, which is 213.
  const tools::RgbImage thirds = tools::shrink(canvas, {20, 10, 3, 4}, 2, 1);
  // An empty image would pass the loop below without a single comparison, so the count is checked
  // first.
  ASSERT_EQ(thirds.pixels.size(), 2U);
  for (const device::Rgb& p : thirds.pixels) EXPECT_TRUE(same(p, {213, 213, 213})) << int{p.r};

  // Nothing outside the region counts: the red around it stays out.
  const tools::RgbImage white = tools::shrink(canvas, {20, 10, 1, 4}, 1, 1);
  // The region is one white column with red to its left and black to its right; a filter that
  // reached past the region's edge would darken it.
  EXPECT_TRUE(same(white.at(0, 0), {255, 255, 255}));
}

// orbiflux-render asked for a still, with these arguments after --png FILE --at MS.
Result render_still(const std::string& png, std::int64_t at_ms, const std::vector<std::string>& more) {
  // The other Launch defaults stand: standard input is at its end and both outputs are captured,
  // so describe() can show them when a case fails.
  testing_support::Launch launch;
  launch.argv = {ORBIFLUX_RENDER, "--png", png, "--at", std::to_string(at_ms)};
  launch.argv.insert(launch.argv.end(), more.begin(), more.end());
  return testing_support::run(launch);
}

// Carries over the indices only, not the width, height or palette, so the image must be a whole
// still at scale 1 for its rows to line up with the canvas's.
device::Canvas canvas_of(const testing_support::IndexedImage& image) {
  device::Canvas canvas;
  canvas.pixels = image.index;
  return canvas;
}

// Both stills are asked for at 4000 ms, so they show the same moment and can be compared pixel by
// pixel.
TEST(RenderStill, CropIsThatRegionOfTheStillAndScaleEnlargesIt) {
  TempDir dir;
  const Result whole = render_still(dir / "whole.png", 4000, {});
  ASSERT_EQ(whole.shell_status(), 0) << whole.describe();
  const auto full = testing_support::read_indexed_png(dir / "whole.png");
  ASSERT_TRUE(full);
  for (const int scale : {1, 3}) {
    const Result r = render_still(dir / "crop.png", 4000, {"--crop", "451,196,64,48", "--scale", std::to_string(scale)});
    ASSERT_EQ(r.shell_status(), 0) << r.describe();
    const auto crop = testing_support::read_indexed_png(dir / "crop.png");
    ASSERT_TRUE(crop);
    ASSERT_EQ(crop->width, 64 * scale);
    ASSERT_EQ(crop->height, 48 * scale);
    // Indices mean the same colours in both files only if the palettes are equal.
    EXPECT_EQ(crop->palette, full->palette);
    // Counted rather than expected one by one, so a bad still gives one failure and not thousands.
    int wrong = 0;
    for (int y = 0; y < crop->height; ++y) {
      // The integer division maps each block of scale by scale pixels to one pixel of the still.
      // At scale 3, x of 0 to 2 reads column 451, 3 to 5 reads 452, and the last, 191, reads 451 +
      // 63 = 514.
      for (int x = 0; x < crop->width; ++x) wrong += crop->at(x, y) != full->at(451 + x / scale, 196 + y / scale) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the still's at scale " << scale;
  }
}

TEST(RenderStill, SizeIsTheCroppedStillShrunk) {
  TempDir dir;
  ASSERT_EQ(render_still(dir / "whole.png", 4000, {}).shell_status(), 0);
  const auto full = testing_support::read_indexed_png(dir / "whole.png");
  ASSERT_TRUE(full);
  // The expected icon is made here from the whole still, so the program has to crop first and then
  // shrink just as the library call does. Each pixel covers 64 / 24, about 2.67 columns, and 64 /
  // 16 = 4 rows.
  const tools::RgbImage expected = tools::shrink(canvas_of(*full), {451, 196, 64, 64}, 24, 16);

  const Result r = render_still(dir / "icon.png", 4000, {"--crop", "451,196,64,64", "--size", "24x16"});
  ASSERT_EQ(r.shell_status(), 0) << r.describe();
  const auto icon = testing_support::read_rgb_png(dir / "icon.png");
  // The reader returns nullopt for a palette PNG, so this checks the kind of file as well as that
  // it exists.
  ASSERT_TRUE(icon) << "a truecolour PNG";
  ASSERT_EQ(icon->width, 24);
  ASSERT_EQ(icon->height, 16);
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      const device::Rgb& e = expected.at(x, y);
      wrong += icon->at(x, y) != std::array<std::uint8_t, 3>{e.r, e.g, e.b} ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);

  // The whole screen while it is plain cyan, shrunk to one pixel: cyan.
  ASSERT_EQ(render_still(dir / "dot.png", 10500, {"--size", "1x1"}).shell_status(), 0);
  const auto dot = testing_support::read_rgb_png(dir / "dot.png");
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->at(0, 0), (std::array<std::uint8_t, 3>{0x00, 0xAA, 0xAA}));
}

// Each command line breaks one rule: a crop or size with --trace, a region or size that does not
// parse, a size wider than its crop (65 over 64), --size together with --scale, or --crop given
// twice.
TEST(RenderStill, BadShapesGetOneLineAndStatusTwo) {
  TempDir dir;
  const std::string png = dir / "a.png";
  const std::vector<std::vector<std::string>> cases = {
      {ORBIFLUX_RENDER, "--trace", dir / "t", "--crop", "0,0,10,10"},
      {ORBIFLUX_RENDER, "--trace", dir / "t", "--size", "10x10"},
      {ORBIFLUX_RENDER, "--png", png, "--at", "5", "--crop", "0,0,641,10"},
      {ORBIFLUX_RENDER, "--png", png, "--at", "5", "--crop", "0,0,10"},
      {ORBIFLUX_RENDER, "--png", png, "--at", "5", "--size", "0x10"},
      {ORBIFLUX_RENDER, "--png", png, "--at", "5", "--crop", "0,0,64,64", "--size", "65x64"},
      {ORBIFLUX_RENDER, "--png", png, "--at", "5", "--size", "32x32", "--scale", "2"},
      {ORBIFLUX_RENDER, "--png", png, "--at", "5", "--crop", "0,0,8,8", "--crop", "0,0,9,9"},
  };
  for (const auto& argv : cases) {
    std::string line;
    for (std::size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    testing_support::Launch launch;
    launch.argv = argv;
    const Result r = testing_support::run(launch);
    EXPECT_EQ(r.shell_status(), 2) << line << "\n" << r.describe();
    // Position 0 means the message starts with the program's name. It also fails on empty output,
    // which the next check would let through: there find gives npos, and 0 - 1 wraps to the same
    // value.
    EXPECT_EQ(r.err.find("orbiflux-render: "), 0U) << line << "\n" << r.err;
    // The first line break is also the last character, so there is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line for" << line << ":\n" << r.err;
    // A refused command must not leave even an empty file behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{}) << line;
  }
}

}  // namespace
