#pragma once
// The window's own pixels: the canvas at the layout's scale, centred on black, with the
// player's timeline blended over it, in a 32-bit buffer as large as the window's client
// area. The window hands GDI only the rectangles that an update changed. No Win32 here:
// plain arithmetic on device/picture/, checked without a window.
#include <cstdint>
#include <span>
#include <vector>

#include "device/canvas.h"
#include "device/change_tracker.h"
#include "device/picture/pixel_blocks.h"
#include "device/win32/shared.h"

namespace device::win32 {

class WindowPixels {
 public:
  // The client area is now width x height pixels: all black, and the next update draws
  // the whole picture.
  void resize(int width_px, int height_px);

  // Brings the pixels to canvas, whose changes since the last update are `changed`, with
  // overlay over it (nullptr: none). Returns the rectangles of the buffer that differ
  // from before, all of it after a resize.
  std::span<const Rect> update(const Canvas& canvas, std::span<const Span> changed, const Overlay* overlay);

  int width() const { return width_; }
  int height() const { return height_; }
  const Layout& layout() const { return layout_; }
  // Row y's first pixel (0xFFRRGGBB); rows follow each other without a gap.
  const std::uint32_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

 private:
  void add_boxes(std::span<const Span> spans);
  Pixels32 pixels() { return {pixels_.data(), width_}; }

  int width_ = 0;
  int height_ = 0;
  Layout layout_;
  Placement at_;
  bool whole_ = true;
  Rect overlaid_;  // where the buffer holds an overlay
  std::vector<std::uint32_t> pixels_;
  std::vector<Rect> changed_;
};

}  // namespace device::win32
