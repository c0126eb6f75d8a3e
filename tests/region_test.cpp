// A region of the screen (--crop) and a picture's size (--size), as the command line
// spells them.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "common/region.h"

namespace {

// A region is good only when its far edges stay on the 640 x 480 screen too, so the sums count and
// not just the four numbers: 639,479,1,1 ends at exactly 640 and 480 and passes, while 600,0,41,10
// ends at 641 and is refused. Leading zeros read as decimal, so 007 is 7.
TEST(Region, ParsesOnlyRegionsOnTheScreen) {
  struct Case {
    const char* text;
    // Empty where the text must be refused.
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
    // Fatal, so that neither optional is read below unless both hold a value.
    ASSERT_EQ(r.has_value(), c.region.has_value()) << "'" << c.text << "'";
    if (r) {
      // The extra parentheses keep the macro from splitting its argument at the commas inside the
      // braces.
      EXPECT_EQ((std::array{r->x, r->y, r->width, r->height}), *c.region) << c.text;
    }
  }
}

// Both sides run from 1 to the screen's own, 640 and 480, joined by one lowercase x with nothing
// before or after.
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

}  // namespace
