#include "device/window/chunk_mask.h"

#include <algorithm>
#include <bit>

namespace device::window {
namespace {

constexpr std::uint32_t kAllChunks = ChunkMask::kChunks == 32 ? ~0U : (1U << ChunkMask::kChunks) - 1;

// Calls f(x0, x1) in pixels for each run of set bits in a row's mask, left to right.
template <typename F>
void for_each_run(std::uint32_t bits, F&& f) {
  int at = 0;
  while (bits != 0) {
    const int skip = std::countr_zero(bits);
    bits >>= skip;
    at += skip;
    const int run = std::countr_one(bits);
    f(at * ChunkMask::kChunkPx, (at + run) * ChunkMask::kChunkPx);
    bits = run == 32 ? 0 : bits >> run;
    at += run;
  }
}

}  // namespace

void ChunkMask::add(std::span<const Span> spans) {
  for (const Span& s : spans) {
    const int x0 = std::clamp(s.x0, 0, Canvas::width);
    const int x1 = std::clamp(s.x1, 0, Canvas::width);
    if (s.y < 0 || s.y >= Canvas::height || x1 <= x0) continue;
    const int first = x0 / kChunkPx;
    const int end = (x1 + kChunkPx - 1) / kChunkPx;
    const std::uint32_t run = end - first == 32 ? ~0U : ((1U << (end - first)) - 1);
    rows_[static_cast<std::size_t>(s.y)] |= run << first;
  }
}

void ChunkMask::add_all() { rows_.fill(kAllChunks); }

ChunkMask& ChunkMask::operator|=(const ChunkMask& other) {
  for (std::size_t y = 0; y < rows_.size(); ++y) rows_[y] |= other.rows_[y];
  return *this;
}

bool ChunkMask::empty() const {
  return std::all_of(rows_.begin(), rows_.end(), [](std::uint32_t bits) { return bits == 0; });
}

std::vector<Span> ChunkMask::spans() const {
  std::vector<Span> out;
  for (int y = 0; y < Canvas::height; ++y) {
    for_each_run(rows_[static_cast<std::size_t>(y)], [&](int x0, int x1) { out.push_back({y, x0, x1}); });
  }
  return out;
}

std::vector<Box> ChunkMask::boxes(std::size_t max_boxes) const {
  std::vector<Box> done;
  std::vector<Box> open;  // those that reach the row above
  std::vector<Box> next;
  for (int y = 0; y <= Canvas::height; ++y) {
    next.clear();
    const std::uint32_t bits = y < Canvas::height ? rows_[static_cast<std::size_t>(y)] : 0;
    for_each_run(bits, [&](int x0, int x1) {
      // A box of the row above with this very stretch grows by this row; it is taken
      // (left empty) so that it is not also finished.
      const auto same = std::find_if(open.begin(), open.end(), [&](const Box& b) { return b.x0 == x0 && b.x1 == x1; });
      if (same == open.end()) {
        next.push_back({x0, y, x1, y + 1});
      } else {
        next.push_back({x0, same->y0, x1, y + 1});
        same->x1 = same->x0;
      }
    });
    for (const Box& b : open) {
      if (!b.empty()) done.push_back(b);
    }
    open.swap(next);
  }
  if (done.size() <= max_boxes) return done;
  Box all{Canvas::width, Canvas::height, 0, 0};
  for (const Box& b : done) {
    all.x0 = std::min(all.x0, b.x0);
    all.y0 = std::min(all.y0, b.y0);
    all.x1 = std::max(all.x1, b.x1);
    all.y1 = std::max(all.y1, b.y1);
  }
  return {all};
}

}  // namespace device::window
