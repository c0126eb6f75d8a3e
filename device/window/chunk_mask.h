#pragma once
// Which parts of the canvas a buffer has yet to be brought up to date in, or a surface
// has yet to be told of: one bit for each ChangeTracker chunk of each row. A buffer that
// the compositor held while the canvas changed keeps what it missed here, however many
// presents go by, in a fixed 2 KB.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/canvas.h"
#include "device/change_tracker.h"

namespace device::window {

class ChunkMask {
 public:
  static constexpr int kChunkPx = ChangeTracker::kChunkPx;
  static constexpr int kChunks = Canvas::width / kChunkPx;

  // Marks the chunks that the spans touch, each span widened to whole chunks.
  void add(std::span<const Span> spans);
  void add_all();
  ChunkMask& operator|=(const ChunkMask& other);
  void clear() { rows_.fill(0); }
  bool empty() const;

  // Each row's runs of marked chunks as spans, top row first and left to right.
  std::vector<Span> spans() const;

  // Rectangles that cover the marked chunks and nothing else: runs of rows with the same
  // marked stretch become one. More than max_boxes of them become their bounding box.
  std::vector<Box> boxes(std::size_t max_boxes) const;

 private:
  static_assert(kChunks <= 32 && Canvas::width % kChunkPx == 0);
  std::array<std::uint32_t, Canvas::height> rows_{};
};

}  // namespace device::window
