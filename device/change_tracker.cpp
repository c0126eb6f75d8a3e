/*
 * Finds where a canvas differs from a private copy of what was last seen, and brings that copy up
 * to date in the same pass. Write periods rule out untouched rows, a whole-row compare rules out
 * rewritten but equal ones, and the rest are cut into spans. The result views storage that the
 * next update reuses.
 */
#include "device/change_tracker.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace device {
namespace {

constexpr int kChunks = Canvas::width / ChangeTracker::kChunkPx;
static_assert(Canvas::width % ChangeTracker::kChunkPx == 0 && ChangeTracker::kChunkPx % 8 == 0);

// Compared eight bytes at a time: rows are short, and this is the whole cost of a wait
// that changed little.
bool chunk_differs(const std::uint8_t* now, const std::uint8_t* was) {
  std::uint64_t diff = 0;
  for (int i = 0; i < ChangeTracker::kChunkPx; i += 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, now + i, 8);
    std::memcpy(&b, was + i, 8);
    diff |= a ^ b;
  }
  return diff != 0;
}

}  // namespace

std::span<const Span> ChangeTracker::update(const Canvas& canvas) {
  const bool same_canvas = canvas.id() == canvas_;
  // Taken before look() moves the mark: with since 3, a row written in period 3 is still compared
  // after look() returns 4.
  const std::uint64_t since = since_;
  canvas_ = canvas.id();
  since_ = canvas.look();
  if (!valid_) {
    seen_ = canvas;
    valid_ = true;
    return whole_canvas();
  }
  spans_.clear();
  for (int y = 0; y < Canvas::height; ++y) {
    // Periods are counted per canvas, so another canvas's numbers cannot rule out a row.
    if (same_canvas && canvas.written(y) < since) continue;
    const std::uint8_t* now = canvas.row(y);
    std::uint8_t* was = seen_.row(y);
    if (std::memcmp(now, was, Canvas::width) != 0) add_changes(y, now, was);
  }
  return spans_;
}

// Each run of changed chunks becomes one span; unchanged chunks between them split it.
void ChangeTracker::add_changes(int y, const std::uint8_t* now, std::uint8_t* was) {
  int first = -1;
  // One step past the last chunk (c = 20) counts as unchanged, which closes a run reaching the
  // right edge.
  for (int c = 0; c <= kChunks; ++c) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(c) * kChunkPx;
    const bool changed = c < kChunks && chunk_differs(now + at, was + at);
    if (changed && first < 0) first = c;
    if (changed || first < 0) continue;
    const int x0 = first * kChunkPx;
    const int x1 = c * kChunkPx;
    std::memcpy(was + x0, now + x0, static_cast<std::size_t>(x1 - x0));
    spans_.push_back({y, x0, x1});
    first = -1;
  }
}

std::span<const Span> whole_canvas() {
  static const std::array<Span, Canvas::height> rows = [] {
    std::array<Span, Canvas::height> r{};
    for (int y = 0; y < Canvas::height; ++y) r[static_cast<std::size_t>(y)] = {y, 0, Canvas::width};
    return r;
  }();
  return rows;
}

Box bounds(std::span<const Span> spans) {
  if (spans.empty()) return {};
  // Top and bottom come from the first and last span, so spans must be ordered by row.
  Box b{Canvas::width, spans.front().y, 0, spans.back().y + 1};
  for (const Span& s : spans) {
    b.x0 = std::min(b.x0, s.x0);
    b.x1 = std::max(b.x1, s.x1);
  }
  return b;
}

}  // namespace device
