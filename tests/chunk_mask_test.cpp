// What a buffer missed and a surface is yet to be told of, kept as changed chunks: spans
// widened to whole chunks, and the rectangles reported for them.
#include "device/window/chunk_mask.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using device::Box;
using device::window::ChunkMask;
using device::Span;

constexpr int kChunk = ChunkMask::kChunkPx;

TEST(ChunkMask, SpansAreWidenedToWholeChunks) {
  struct Case {
    const char* what;
    std::vector<Span> in;
    std::vector<Span> out;
  };
  // A span reads row, first column, column past the last. With chunks of 32 pixels, {5, 33, 34} is
  // pixel 33 alone; it lies in the chunk that starts at 32, so it comes back as {5, 32, 64}.
  // Widened spans that touch, such as 0-32 and 32-64, become one, while 0-32 and 192-224 keep
  // their gap.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{5, 33, 34}}, {{5, kChunk, 2 * kChunk}}},
      {"across a chunk's edge", {{0, kChunk - 1, kChunk + 1}}, {{0, 0, 2 * kChunk}}},
      {"a whole row", {{479, 0, 640}}, {{479, 0, 640}}},
      {"two apart on a row stay apart", {{7, 0, 10}, {7, 200, 210}}, {{7, 0, kChunk}, {7, 192, 224}}},
      {"two in one chunk are one", {{7, 1, 2}, {7, 30, 31}}, {{7, 0, kChunk}}},
      {"neighbours join", {{7, 0, kChunk}, {7, kChunk, 2 * kChunk}}, {{7, 0, 2 * kChunk}}},
      {"empty and outside spans are none", {{3, 10, 10}, {-1, 0, 5}, {480, 0, 5}, {2, 700, 800}}, {}},
      {"rows in order", {{9, 0, 1}, {2, 0, 1}}, {{2, 0, kChunk}, {9, 0, kChunk}}},
  };
  for (const Case& c : cases) {
    ChunkMask mask;
    mask.add(c.in);
    EXPECT_EQ(mask.spans(), c.out) << c.what;
    EXPECT_EQ(mask.empty(), c.out.empty()) << c.what;
  }
}

TEST(ChunkMask, RowsWithTheSameStretchMakeOneBox) {
  struct Case {
    const char* what;
    std::vector<Span> in;
    std::vector<Box> out;
  };
  // A box reads left, top, right, bottom, with the last two exclusive, so rows 10 to 12 end at 13.
  // Rows join only when they are adjacent and the stretch has the same two ends: 0-32 above 0-64
  // stays two boxes.
  const Case cases[] = {
      {"a block of rows", {{10, 0, 64}, {11, 0, 64}, {12, 0, 64}}, {{0, 10, 64, 13}}},
      {"a gap between rows", {{10, 0, 64}, {12, 0, 64}}, {{0, 10, 64, 11}, {0, 12, 64, 13}}},
      {"a stretch that moves", {{10, 0, 32}, {11, 32, 64}}, {{0, 10, 32, 11}, {32, 11, 64, 12}}},
      {"two columns side by side",
       {{0, 0, 32}, {0, 64, 96}, {1, 0, 32}, {1, 64, 96}},
       {{0, 0, 32, 2}, {64, 0, 96, 2}}},
      {"one column ends, the other goes on",
       {{0, 0, 32}, {0, 64, 96}, {1, 64, 96}},
       {{0, 0, 32, 1}, {64, 0, 96, 2}}},
      {"a stretch that widens", {{0, 0, 32}, {1, 0, 64}}, {{0, 0, 32, 1}, {0, 1, 64, 2}}},
      {"the last row", {{478, 608, 640}, {479, 608, 640}}, {{608, 478, 640, 480}}},
  };
  for (const Case& c : cases) {
    ChunkMask mask;
    mask.add(c.in);
    // The limit of 64 is far above the two boxes a case expects at most, so the bounding-box
    // fallback plays no part here.
    std::vector<Box> boxes = mask.boxes(64);
    EXPECT_EQ(boxes.size(), c.out.size()) << c.what;
    // The order of the boxes is left open; equal counts and a match for each expected box are
    // enough, as no case lists a box twice.
    for (const Box& b : c.out) {
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), b), boxes.end())
          << c.what << ": no box " << b.x0 << "," << b.y0 << " to " << b.x1 << "," << b.y1;
    }
  }
}

// Past the limit the boxes become their bounding box, which still covers every change.
TEST(ChunkMask, TooManyBoxesBecomeTheirBoundingBox) {
  ChunkMask mask;
  std::vector<Span> stairs;
  stairs.reserve(10);
  // Each step starts at the column where the one above ended, so no two rows share a stretch and
  // ten rows need ten boxes. The limit is inclusive: 10 keeps them all, 9 does not.
  for (int i = 0; i < 10; ++i) stairs.push_back({100 + i, i * kChunk, (i + 1) * kChunk});
  mask.add(stairs);
  EXPECT_EQ(mask.boxes(10).size(), 10U);
  EXPECT_EQ(mask.boxes(9), (std::vector<Box>{{0, 100, 10 * kChunk, 110}}));
}

TEST(ChunkMask, UnionAllAndClear) {
  ChunkMask a;
  ChunkMask b;
  a.add(std::vector<Span>{{1, 0, 1}});
  b.add(std::vector<Span>{{2, 600, 640}});
  a |= b;
  EXPECT_EQ(a.spans(), (std::vector<Span>{{1, 0, kChunk}, {2, 576, 640}}));
  a.add_all();
  EXPECT_EQ(a.boxes(1), (std::vector<Box>{{0, 0, 640, 480}}));
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(a.boxes(1).empty());
}

}  // namespace
