// The opening logo: the rings and their colours, the word and its red letters, the erase
// pass, the pauses and the settings it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/glyph_mask.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "device/painter.h"

namespace {

using device::Canvas;
using testing_support::glyph_lit;
using testing_support::Headless;

constexpr int W = Canvas::width;
constexpr int H = Canvas::height;
constexpr int kNone = -1;

bool white_word(int x, int y) { return glyph_lit("KOMA-Z", 135, 200, 8, x, y); }

// The red letters drawn so far: the first n of the word, each at size 7 on the corner of
// its white letter.
bool red_letters(int n, int x, int y) {
  static constexpr std::string_view word = "KOMA-Z";
  for (int i = 0; i < n; ++i) {
    if (glyph_lit(word.substr(static_cast<std::size_t>(i), 1), 135 + 64 * i, 200, 7, x, y)) return true;
  }
  return false;
}

// For every pixel, the last of the 256 rings that passes through it (kNone if none does):
// ring k drawn alone as a thin circle of radius 500 - 3k about the centre.
const std::vector<int>& ring_owner() {
  static const std::vector<int> owner = [] {
    std::vector<int> o(static_cast<std::size_t>(W * H), kNone);
    for (int k = 0; k < 256; ++k) {
      Canvas c;
      device::Painter(c).circle(320, 240, 500 - 3 * k, 1, 1);
      for (std::size_t p = 0; p < c.pixels().size(); ++p) {
        if (c.pixels()[p] != 0) o[p] = k;
      }
    }
    return o;
  }();
  return owner;
}

int owner_at(int x, int y) { return ring_owner()[static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)]; }

// Runs the logo on a fresh device, keeping the picture on view at each of its pauses.
struct LogoRun {
  std::vector<Canvas> at_pause;
  std::vector<int> pause_ms;
  Headless h{[this](const Canvas& canvas, std::int64_t, int ms) {
    at_pause.push_back(canvas);
    pause_ms.push_back(ms);
  }};
  LogoRun() { logo(); }
};

TEST(Logo, CallsAndPausesInOrder) {
  LogoRun run;
  const std::vector<std::string>& t = run.h.trace();
  ASSERT_EQ(t.size(), 512U + 19U + 512U + 1U);
  for (int k = 0; k < 256; ++k) {
    const std::size_t i = 2 * static_cast<std::size_t>(k);
    const std::string circle = "circle 320 240 " + std::to_string(500 - 3 * k);
    EXPECT_EQ(t[i], "setcolor " + std::to_string(k)) << "ring " << k;
    EXPECT_EQ(t[i + 1], circle) << "ring " << k;
    // The erase pass hands over colour 16, not 0, and the same radii in the same order.
    EXPECT_EQ(t[531 + i], "setcolor 16") << "erased ring " << k;
    EXPECT_EQ(t[531 + i + 1], circle) << "erased ring " << k;
  }

  const std::vector<std::string> middle(t.begin() + 512, t.begin() + 531);
  const std::vector<std::string> expected = {
      "setcolor 15", "settextstyle 0 0 8", R"(outtextxy 135 200 "KOMA-Z")", "setlinestyle 0 0 1",
      "setcolor 4", "delay 500", "settextstyle 0 0 7",
      R"(outtextxy 135 200 "K")", "delay 500",
      R"(outtextxy 199 200 "O")", "delay 500",
      R"(outtextxy 263 200 "M")", "delay 500",
      R"(outtextxy 327 200 "A")", "delay 500",
      R"(outtextxy 391 200 "-")", "delay 500",
      R"(outtextxy 455 200 "Z")", "delay 2000",
  };
  EXPECT_EQ(middle, expected);
  EXPECT_EQ(t.back(), "delay 1500") << "the scene ends with its hold";
  EXPECT_EQ(run.pause_ms, (std::vector<int>{500, 500, 500, 500, 500, 500, 2000, 1500}));
  EXPECT_EQ(run.h.waited_ms(), 6500);
}

TEST(Logo, EachRingInTheColourOfItsNumber) {
  LogoRun run;
  ASSERT_FALSE(run.at_pause.empty());
  const Canvas& s = run.at_pause[0];  // the rings and the white word, before any red
  int black_ring_pixels = 0;
  std::array<int, 16> seen{};
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int k = owner_at(x, y);
      const int expected = white_word(x, y) ? 15 : (k == kNone ? 0 : k % 16);
      ASSERT_EQ(s.at(x, y), expected) << "(" << x << ", " << y << "), ring " << k;
      if (k != kNone && !white_word(x, y)) {
        ++seen[static_cast<std::size_t>(k % 16)];
        if (k % 16 == 0) ++black_ring_pixels;
      }
    }
  }
  // Rings 0, 16, ... 240 are drawn in black and leave no mark; every other colour shows.
  EXPECT_GT(black_ring_pixels, 1000);
  for (int c = 1; c < 16; ++c) EXPECT_GT(seen[static_cast<std::size_t>(c)], 100) << "colour " << c;
  // The innermost rings: radius 2 is ring 166 (colour 6), radius -1 ring 167 (colour 7),
  // drawn as the circle of radius 1; radius -265 is ring 255 (colour 15).
  EXPECT_EQ(s.at(322, 240), 6);
  EXPECT_EQ(s.at(321, 240), 7);
  EXPECT_EQ(s.at(320 + 265, 240), 15);
}

TEST(Logo, RedLettersOneByOneOnTheCornersOfTheWhiteOnes) {
  LogoRun run;
  ASSERT_EQ(run.at_pause.size(), 8U);
  const Canvas& before = run.at_pause[0];
  for (int n = 1; n <= 6; ++n) {
    const Canvas& s = run.at_pause[static_cast<std::size_t>(n)];
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const int expected = red_letters(n, x, y) ? 4 : before.at(x, y);
        ASSERT_EQ(s.at(x, y), expected) << n << " red letters, at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(Logo, ErasePassLeavesOnlyTheUncrossedWord) {
  LogoRun run;
  const Canvas& s = run.h.screen();
  int word_left = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int expected = 0;
      if (owner_at(x, y) == kNone) {
        if (red_letters(6, x, y)) {
          expected = 4;
        } else if (white_word(x, y)) {
          expected = 15;
        }
      }
      ASSERT_EQ(s.at(x, y), expected) << "(" << x << ", " << y << "), ring " << owner_at(x, y);
      word_left += expected != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(word_left, 1000) << "the word stays, crossed by black rings";
  EXPECT_EQ(run.at_pause[7], s) << "the final hold shows the erased picture";
}

TEST(Logo, LeavesBlackThinLinesAndTextSize7) {
  Headless h;
  logo();
  const std::size_t logo_calls = h.trace().size();
  setfillstyle(1, 2);
  bar(0, 0, W - 1, H - 1);
  line(10, 10, 100, 10);
  outtextxy(200, 300, "W");
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool drawn = (y == 10 && x >= 10 && x <= 100) || glyph_lit("W", 200, 300, 7, x, y);
      ASSERT_EQ(h.screen().at(x, y), drawn ? 0 : 2) << "(" << x << ", " << y << ")";
    }
  }
  // Colour 16 and colour 0 both draw black; the logo hands over 16.
  const std::vector<std::string> t(h.trace().begin(), h.trace().begin() + static_cast<std::ptrdiff_t>(logo_calls));
  const auto last = std::find_if(t.rbegin(), t.rend(), [](const std::string& l) { return l.rfind("setcolor ", 0) == 0; });
  ASSERT_NE(last, t.rend());
  EXPECT_EQ(*last, "setcolor 16");
}

}  // namespace
