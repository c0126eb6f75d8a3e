#include "device/win32/window_pixels.h"

#include <algorithm>

namespace device::win32 {
namespace {

// More rectangles than this go to the window as the one box around them all: each is a
// call into GDI, and past a few dozen one larger copy costs less.
constexpr std::size_t kMaxRects = 64;

}  // namespace

void WindowPixels::resize(int width_px, int height_px) {
  width_ = std::max(width_px, 0);
  height_ = std::max(height_px, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0xFF000000U);
  layout_ = fit(width_, height_);
  at_ = placement_of(layout_);
  overlaid_ = {};
  whole_ = true;
}

std::span<const Rect> WindowPixels::update(const Canvas& canvas, std::span<const Span> changed, const Overlay* overlay) {
  changed_.clear();
  if (width_ == 0 || height_ == 0) return changed_;
  const bool whole = whole_;
  whole_ = false;
  const std::span<const Span> drawn = whole ? whole_canvas() : changed;
  static const Palette32 palette = xrgb_palette();
  draw_changes(canvas, drawn, palette, at_, pixels());
  // The overlay after the picture, which may have been drawn over it; where it was and
  // where it is now go to the window again whether or not the picture changed there.
  const Rect former = overlaid_;
  overlaid_ = put_overlay(overlay, former, layout_, canvas, {}, pixels(), width_, height_);
  if (whole) {
    changed_.push_back({0, 0, width_, height_});
    return changed_;
  }
  if (at_.scale < 1 && !drawn.empty()) {
    changed_.push_back(layout_.picture);
  } else if (!drawn.empty()) {
    add_boxes(drawn);
  }
  if (former.w > 0) changed_.push_back(former);
  if (overlaid_.w > 0 && !(overlaid_ == former)) changed_.push_back(overlaid_);
  return changed_;
}

// Each row's changes as the stretch from its first changed pixel to its last, rows in a
// row with the same stretch joined into one rectangle, in window pixels.
void WindowPixels::add_boxes(std::span<const Span> spans) {
  const int k = at_.scale;
  const std::size_t first = changed_.size();
  Box run{};
  auto close_run = [&] {
    if (!run.empty()) changed_.push_back({at_.x + run.x0 * k, at_.y + run.y0 * k, (run.x1 - run.x0) * k, (run.y1 - run.y0) * k});
  };
  for (std::size_t i = 0; i < spans.size();) {
    const int y = spans[i].y;
    int x0 = spans[i].x0;
    int x1 = spans[i].x1;
    for (; i < spans.size() && spans[i].y == y; ++i) {
      x0 = std::min(x0, spans[i].x0);
      x1 = std::max(x1, spans[i].x1);
    }
    if (!run.empty() && run.y1 == y && run.x0 == x0 && run.x1 == x1) {
      run.y1 = y + 1;
    } else {
      close_run();
      run = {x0, y, x1, y + 1};
    }
  }
  close_run();
  if (changed_.size() - first > kMaxRects) {
    const Box b = bounds(spans);
    changed_.resize(first);
    changed_.push_back({at_.x + b.x0 * k, at_.y + b.y0 * k, (b.x1 - b.x0) * k, (b.y1 - b.y0) * k});
  }
}

}  // namespace device::win32
