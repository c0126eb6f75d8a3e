// The change tracker: which spans of a canvas changed since it was last seen.
#include "device/change_tracker.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "device/painter.h"

namespace {

using device::Box;
using device::Canvas;
using device::ChangeTracker;
using device::Span;

std::vector<Span> spans_of(ChangeTracker& tracker, const Canvas& canvas) {
  const auto spans = tracker.update(canvas);
  return {spans.begin(), spans.end()};
}

std::vector<Span> whole_rows() {
  std::vector<Span> rows;
  rows.reserve(Canvas::height);
  for (int y = 0; y < Canvas::height; ++y) rows.push_back({y, 0, Canvas::width});
  return rows;
}

TEST(ChangeTracker, FirstUpdateAndUpdateAfterForgetReportEveryRowWhole) {
  ChangeTracker tracker;
  Canvas canvas;
  EXPECT_EQ(spans_of(tracker, canvas), whole_rows());
  EXPECT_TRUE(spans_of(tracker, canvas).empty());
  tracker.forget();
  EXPECT_EQ(spans_of(tracker, canvas), whole_rows());
  const auto whole = device::whole_canvas();
  EXPECT_EQ(std::vector<Span>(whole.begin(), whole.end()), whole_rows());
}

// Changes made between two updates, and the spans they must give: whole 32-pixel chunks,
// one span per run of changed chunks, rows top to bottom.
TEST(ChangeTracker, ReportsRunsOfChangedChunks) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pixels;  // (x, y) set to colour 5
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"one pixel", {{40, 7}}, {{7, 32, 64}}},
      {"the first and the last pixel of a row", {{0, 0}, {639, 0}}, {{0, 0, 32}, {0, 608, 640}}},
      {"two neighbouring chunks join", {{63, 9}, {64, 9}}, {{9, 32, 96}}},
      {"an unchanged chunk splits a row", {{10, 3}, {70, 3}}, {{3, 0, 32}, {3, 64, 96}}},
      {"rows in order whatever the drawing order", {{5, 479}, {5, 2}}, {{2, 0, 32}, {479, 0, 32}}},
  };
  for (const Case& c : cases) {
    ChangeTracker tracker;
    Canvas canvas;
    tracker.update(canvas);
    for (const auto& [x, y] : c.pixels) canvas.row(y)[x] = 5;
    EXPECT_EQ(spans_of(tracker, canvas), c.spans) << c.what;
    // What was reported counts as seen.
    EXPECT_TRUE(spans_of(tracker, canvas).empty()) << c.what;
    // Undoing the change is a change too.
    for (const auto& [x, y] : c.pixels) canvas.row(y)[x] = 0;
    EXPECT_EQ(spans_of(tracker, canvas), c.spans) << c.what << ", undone";
  }
}

// A tracker compares only the rows written since its last look at the same canvas. What
// it reports must equal what a full comparison finds (a copy of the canvas is new to a
// tracker, so every row of it is compared): any write that went unnoted shows here.
TEST(ChangeTracker, SeesEveryWriteOfEveryPrimitive) {
  std::mt19937 random(1996);
  const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Coordinates mostly on screen, some far off it, so that clipped walks are drawn too.
  const auto coord = [&](int size) { return any(0, 9) == 0 ? any(-3000, 3000) : any(-20, size + 20); };
  Canvas canvas;
  device::Painter painter(canvas);
  ChangeTracker direct;
  ChangeTracker full;
  Canvas other;
  ChangeTracker second;  // a second tracker on the same canvas, looking half as often
  ChangeTracker second_full;
  // A shallow line through a point on screen, its ends more than 2^31 apart: too long a
  // walk for 64 bits.
  const auto long_line = [&](const device::Pen& pen) {
    const int x = any(0, 639);
    const int y = any(0, 479);
    const int dx = any(1 << 30, INT_MAX - 1024);
    const int dy = any(-dx, dx);
    painter.line(x - dx, y - dy, x + dx, y + dy, pen);
  };
  for (int round = 0; round < 3000; ++round) {
    for (int n = any(1, 3); n > 0; --n) {
      const auto colour = static_cast<std::uint8_t>(any(0, 15));
      const device::Pen pen{colour, any(0, 1) != 0 ? 3 : 1, any(0, 2) == 0 ? std::uint16_t{0xF0F0} : std::uint16_t{0xFFFF}};
      switch (any(0, 6)) {
        case 0: painter.line(coord(640), coord(480), coord(640), coord(480), pen); break;
        case 1: painter.fill_rect(coord(640), coord(480), coord(640), coord(480), colour); break;
        case 2: painter.circle(coord(640), coord(480), any(0, 300), pen.width, colour); break;
        case 3: {
          const std::vector<device::Point> points = {
              {coord(640), coord(480)}, {coord(640), coord(480)}, {coord(640), coord(480)}, {coord(640), coord(480)}};
          painter.fill_polygon(points, colour);
          painter.polyline_closed(points, pen);
          break;
        }
        case 4: painter.text(coord(640), coord(480), "Orbiflux", any(1, 4), colour); break;
        case 5: long_line(pen); break;
        default: painter.line(coord(640), coord(480), coord(640), coord(480), {colour, 3, 0xFFFF}); break;
      }
    }
    other = canvas;
    ASSERT_EQ(spans_of(direct, canvas), spans_of(full, Canvas(canvas))) << "round " << round;
    if (round % 2 == 1) {
      ASSERT_EQ(spans_of(second, canvas), spans_of(second_full, other)) << "round " << round;
    }
  }
}

// An assignment writes every row, and a tracker handed another canvas compares it whole.
TEST(ChangeTracker, AssignedOrOtherCanvasesAreComparedWhole) {
  Canvas a;
  Canvas b;
  b.row(200)[100] = 7;
  ChangeTracker tracker;
  tracker.update(a);
  EXPECT_EQ(spans_of(tracker, b), (std::vector<Span>{{200, 96, 128}}));
  EXPECT_EQ(spans_of(tracker, a), (std::vector<Span>{{200, 96, 128}}));
  a = b;
  EXPECT_EQ(spans_of(tracker, a), (std::vector<Span>{{200, 96, 128}}));
  EXPECT_TRUE(a == b);
}

TEST(ChangeTracker, BoundsAndRowsOfSpans) {
  const std::vector<Span> spans = {{2, 64, 96}, {2, 128, 160}, {5, 0, 32}};
  EXPECT_EQ(device::bounds(spans), (Box{0, 2, 160, 6}));
  EXPECT_TRUE(device::bounds({}).empty());
  std::vector<int> rows;
  device::for_each_row(spans, [&](int y) { rows.push_back(y); });
  EXPECT_EQ(rows, (std::vector<int>{2, 5}));
}

}  // namespace
