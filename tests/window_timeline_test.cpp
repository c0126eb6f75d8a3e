// The player's timeline as the window draws it, without a display: where it goes for a
// window of each size, what a click on it asks for, what it shows, and how it blends over
// the picture.
#include "player/view/timeline.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/glyph_mask.h"
#include "device/picture/layout.h"
#include "device/picture/overlay.h"

namespace {

using device::Chapter;
using device::PlayerStatus;
using device::Rgb;
using device::picture::fit;
using device::picture::Overlay;
using player::view::place_timeline;
using device::picture::Rect;
using player::view::timeline_ms_at;
using player::view::timeline_x;
using player::view::TimelinePlace;

constexpr std::int64_t kLength = 87964;
constexpr std::array<Chapter, 3> kChapters{{{"Logo", 0}, {"Black box", 6500}, {"Credits", 80974}}};

TimelinePlace place_for(int w, int h) { return place_timeline(fit(w, h), h); }

PlayerStatus status_at(std::int64_t ms, bool paused) {
  PlayerStatus s;
  s.show_ms = ms;
  s.length_ms = kLength;
  s.chapters = kChapters;
  s.chapter = ms >= 80974 ? 2 : ms >= 6500 ? 1 : 0;
  s.paused = paused;
  s.visible = true;
  s.time_text = "1:23.456";
  s.speed_text = "1/8x";
  return s;
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Timeline, GoesBelowThePictureWhereThereIsRoomElseOverItsBottomEdge) {
  struct Case {
    int w, h;
    Rect box;
    int unit;
  };
  const Case cases[] = {
      {640, 480, {0, 460, 640, 20}, 1},        // no margin: over the picture's last 20 rows
      {640, 560, {0, 520, 640, 20}, 1},        // 40 rows below the picture: right under it
      {640, 519, {0, 499, 640, 20}, 1},        // 20 rows wanted, 20 there (the odd one goes below)
      {640, 510, {0, 490, 640, 20}, 1},        // 15 rows: as low as it goes, over 5 of the picture's
      {1001, 701, {180, 590, 640, 20}, 1},     // as wide as the picture, not the window
      {1280, 960, {0, 920, 1280, 40}, 2},      // font pixels at the picture's scale
      {1400, 1050, {60, 1005, 1280, 40}, 2},
      {500, 300, {50, 280, 400, 20}, 1},       // shrunk picture: the smallest font
  };
  for (const Case& c : cases) {
    const TimelinePlace p = place_for(c.w, c.h);
    EXPECT_EQ(p.box, c.box) << c.w << " x " << c.h;
    EXPECT_EQ(p.unit, c.unit) << c.w << " x " << c.h;
    EXPECT_GE(p.bar_x0, p.box.x);
    EXPECT_LT(p.bar_x1, p.box.x + p.box.w);
  }
}

// Every pixel of the bar asks for a show time whose mark lands on that pixel; beside the
// bar's ends a click counts as that end; off the timeline it is no seek.
TEST(Timeline, AClickReadsBackAsTheShowTimeDrawnThere) {
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1400, 1050}, std::pair{500, 300}}) {
    const TimelinePlace p = place_for(w, h);
    const int y = p.bar_y;
    for (int x = p.bar_x0; x <= p.bar_x1; ++x) {
      const std::optional<std::int64_t> ms = timeline_ms_at(p, kLength, x, y);
      ASSERT_TRUE(ms) << x;
      ASSERT_EQ(timeline_x(p, *ms, kLength), x) << w << " x " << h << " at " << x;
    }
    EXPECT_EQ(timeline_ms_at(p, kLength, p.bar_x0, y), 0);
    EXPECT_EQ(timeline_ms_at(p, kLength, p.bar_x1, y), kLength);
    EXPECT_EQ(timeline_ms_at(p, kLength, p.box.x, p.box.y), 0) << "left of the bar, in the text's row";
    EXPECT_EQ(timeline_ms_at(p, kLength, p.box.x + p.box.w - 1, p.box.y + p.box.h - 1), kLength);
    EXPECT_FALSE(timeline_ms_at(p, kLength, p.bar_x0, p.box.y - 1)) << "above it";
    EXPECT_FALSE(timeline_ms_at(p, kLength, p.bar_x0, p.box.y + p.box.h)) << "below it";
    EXPECT_FALSE(timeline_ms_at(p, kLength, p.box.x - 1, y)) << "left of it";
    EXPECT_FALSE(timeline_ms_at(p, kLength, p.box.x + p.box.w, y)) << "right of it";
  }
}

// The texts in the font at the unit's size, "paused" only while paused, the bar played
// up to the position, a mark at each chapter's start.
TEST(Timeline, ShowsTheTimeSpeedChapterAndWhereTheShowIs) {
  for (const auto& [w, h] : {std::pair{640, 560}, std::pair{1400, 1050}}) {
    for (const bool paused : {false, true}) {
      SCOPED_TRACE(std::to_string(w) + (paused ? " paused" : " playing"));
      const TimelinePlace p = place_for(w, h);
      const PlayerStatus s = status_at(40000, paused);
      const Overlay o = player::view::draw_timeline(s, p);
      ASSERT_EQ(o.at, p.box);
      ASSERT_EQ(o.argb.size(), static_cast<std::size_t>(p.box.w) * p.box.h);
      const int u = p.unit;
      // The first line: time, speed and chapter, two cells apart, each glyph pixel white.
      const std::string line = s.time_text + "  " + s.speed_text + "  " + std::string(kChapters[1].name);
      const int paused_x0 = o.at.w - 4 * u - 6 * 8 * u;
      for (int y = 0; y < o.at.h; ++y) {
        for (int x = 0; x < paused_x0; ++x) {
          if (testing_support::glyph_lit(line, 4 * u, 3 * u, u, x, y)) {
            ASSERT_EQ(o.pixel(x, y), 0xFFFFFFFFU) << "text at " << x << ", " << y;
          } else if (y < 13 * u) {
            ASSERT_EQ(o.pixel(x, y), 0xC0000000U) << "background at " << x << ", " << y;
          }
        }
      }
      bool any_paused_pixel = false;
      for (int y = 3 * u; y < 11 * u; ++y) {
        for (int x = paused_x0; x < o.at.w; ++x) {
          const bool lit = testing_support::glyph_lit("paused", paused_x0, 3 * u, u, x, y);
          ASSERT_EQ(o.pixel(x, y), paused && lit ? 0xFFFFFF55U : 0xC0000000U) << x << ", " << y;
          any_paused_pixel = any_paused_pixel || lit;
        }
      }
      EXPECT_TRUE(any_paused_pixel);

      // The bar's row, left to right: played, the position, to come; the marks above and below it.
      const int now = timeline_x(p, s.show_ms, kLength) - o.at.x;
      const int bar = 15 * u;
      EXPECT_EQ(o.pixel(timeline_x(p, 20000, kLength) - o.at.x, bar), 0xFFAAAAAAU);
      EXPECT_EQ(o.pixel(timeline_x(p, 20000, kLength) - o.at.x, bar - 1), 0xC0000000U) << "a thin bar";
      EXPECT_EQ(o.pixel(now, bar), 0xFFFFFFFFU);
      EXPECT_EQ(o.pixel(now, 13 * u), 0xFFFFFFFFU) << "the position reaches above the bar";
      EXPECT_EQ(o.pixel(timeline_x(p, 60000, kLength) - o.at.x, bar + 2 * u - 1), 0xFF555555U);
      EXPECT_EQ(o.pixel(timeline_x(p, 60000, kLength) - o.at.x, bar + 2 * u), 0xC0000000U);
      EXPECT_EQ(o.pixel(p.bar_x1 - o.at.x + 1, bar), 0xC0000000U) << "nothing past the bar's end";
      for (const Chapter& c : kChapters) {
        const int x = timeline_x(p, c.start_ms, kLength) - o.at.x;
        EXPECT_EQ(o.pixel(x, 13 * u), 0xFFFFFF55U) << c.name;
        EXPECT_EQ(o.pixel(x, 19 * u - 1), 0xFFFFFF55U) << c.name;
        EXPECT_EQ(o.pixel(x, 12 * u), 0xC0000000U) << c.name << ": the mark starts below the text";
      }
    }
  }
}

TEST(Overlay, BlendsByItsAlphaOverThePictureOrTheBlackAroundIt) {
  const Rgb white{255, 255, 255};
  EXPECT_TRUE(same(device::picture::blend(0xFF123456, white), {0x12, 0x34, 0x56}));
  EXPECT_TRUE(same(device::picture::blend(0x00123456, white), white));
  EXPECT_TRUE(same(device::picture::blend(0xC0000000, white), {63, 63, 63}));
  EXPECT_TRUE(same(device::picture::blend(0xC0000000, {0, 0, 0}), {0, 0, 0}));

  device::Canvas canvas;
  for (int y = 0; y < device::Canvas::height; ++y) {
    for (int x = 0; x < device::Canvas::width; ++x) canvas.row(y)[x] = static_cast<std::uint8_t>(x % 16);
  }
  // At scale 2, with 10 black columns left of the picture and 5 rows above it: canvas
  // pixel (x, y) is at window columns 10 + 2x and 11 + 2x, rows 5 + 2y and 6 + 2y.
  const device::picture::Layout l = fit(1300, 970);
  ASSERT_EQ(l.picture, (Rect{10, 5, 1280, 960}));
  EXPECT_TRUE(same(device::picture::picture_pixel(l, canvas, 10 + 2 * 5 + 1, 5 + 959), device::vga_palette[5]));
  EXPECT_TRUE(same(device::picture::picture_pixel(l, canvas, 9, 964), {0, 0, 0}));
  EXPECT_TRUE(same(device::picture::picture_pixel(l, canvas, 20, 965), {0, 0, 0}));

  Overlay o;
  o.at = {8, 960, 6, 2};
  o.argb.assign(12, 0x00000000);
  o.argb[3] = 0xFFFFFFFF;
  std::array<Rgb, 6> row{};
  device::picture::compose_row(o, l, canvas, 0, row);
  EXPECT_TRUE(same(row[0], {0, 0, 0})) << "left of the picture";
  EXPECT_TRUE(same(row[2], device::vga_palette[0])) << "the picture shows through";
  EXPECT_TRUE(same(row[3], white)) << "the overlay's own pixel";
  EXPECT_TRUE(same(row[4], device::vga_palette[1]));
}

// In a buffer of pixels, an overlay that comes, moves (partly off the buffer's edge) and
// goes leaves every pixel as the picture and the overlay then on view make it: nothing
// of a former place stays, nothing beyond the buffer is written.
TEST(Overlay, PutOnABufferItComesMovesAndGoesLeavingThePictureElsewhere) {
  device::Canvas canvas;
  for (int y = 0; y < device::Canvas::height; ++y) {
    for (int x = 0; x < device::Canvas::width; ++x) canvas.row(y)[x] = static_cast<std::uint8_t>((x + y) % 16);
  }
  constexpr int kW = 660;
  constexpr int kH = 490;
  const device::picture::Layout l = fit(kW, kH);
  const device::picture::Format32 format;
  // One row more than the buffer, which nothing may touch.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kW) * (kH + 1), 0x12345678);
  const device::picture::Pixels32 out{pixels.data(), kW};
  const auto expected = [&](const Overlay* o, int x, int y) {
    const Rgb under = device::picture::picture_pixel(l, canvas, x, y);
    const bool on = o != nullptr && x >= o->at.x && y >= o->at.y && x < o->at.x + o->at.w && y < o->at.y + o->at.h;
    return format.pixel(on ? device::picture::blend(o->pixel(x - o->at.x, y - o->at.y), under) : under);
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) out.row(y)[x] = expected(nullptr, x, y);
  }
  const auto overlay_at = [](Rect at) {
    Overlay o{at, std::vector<std::uint32_t>(static_cast<std::size_t>(at.w) * at.h)};
    for (std::size_t i = 0; i < o.argb.size(); ++i) o.argb[i] = (i % 3 == 0 ? 0xFF000000U : 0x80000000U) | 0x00FF8000U;
    return o;
  };
  const Overlay first = overlay_at({0, 470, 200, 20});
  const Overlay moved = overlay_at({150, 480, 600, 30});  // over the right and bottom edges
  Rect held;
  for (const Overlay* o : {&first, &moved, static_cast<const Overlay*>(nullptr)}) {
    held = device::picture::put_overlay(o, held, l, canvas, format, out, kW, kH);
    EXPECT_EQ(held, o != nullptr ? o->at : Rect{});
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) wrong += out.row(y)[x] != expected(o, x, y) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << (o != nullptr ? "with the overlay at x " + std::to_string(o->at.x) : "without it");
    for (int x = 0; x < kW; ++x) ASSERT_EQ(out.row(kH)[x], 0x12345678U) << "written beyond the buffer";
  }
}

}  // namespace
