// The change tracker: which spans of a canvas changed since it was last seen.
#include "change_tracker.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(ChangeTracker, BoundsAndRowsOfSpans) {
  const std::vector<Span> spans = {{2, 64, 96}, {2, 128, 160}, {5, 0, 32}};
  EXPECT_EQ(device::bounds(spans), (Box{0, 2, 160, 6}));
  EXPECT_TRUE(device::bounds({}).empty());
  std::vector<int> rows;
  device::for_each_row(spans, [&](int y) { rows.push_back(y); });
  EXPECT_EQ(rows, (std::vector<int>{2, 5}));
}

}  // namespace
