/*
 * Keeps a frame's pixel writes in one flat list, cut by call, and moves a canvas along it by
 * replaying new values or restoring old ones.
 */
#include "showtime/frame_record.h"

#include <algorithm>
#include <utility>

namespace showtime {

void FrameRecord::restart(std::int64_t calls_before) {
  calls_ = calls_before;
  next_frame();
}

void FrameRecord::next_frame() {
  first_ = calls_ + 1;
  lines_.clear();
  starts_.assign(1, 0);
  writes_.clear();
}

void FrameRecord::next_frame(FrameRecord& kept) {
  std::swap(*this, kept);
  // The swap brought in kept's old count; next_frame numbers from calls_, so it is restored first.
  calls_ = kept.calls_;
  next_frame();
}

void FrameRecord::call(std::string_view line, const device::CallSource& from) {
  ++calls_;
  device::append_with_source(lines_, line, from);
  // The call's range is empty until wrote moves its end.
  starts_.push_back(static_cast<std::uint32_t>(writes_.size()));
}

void FrameRecord::wrote(std::span<const device::PixelWrite> pixels) {
  writes_.insert(writes_.end(), pixels.begin(), pixels.end());
  starts_.back() = static_cast<std::uint32_t>(writes_.size());
}

void FrameRecord::step(device::Canvas& canvas, std::int64_t from, std::int64_t to) const {
  // With first_ 5 and two calls, call 4 gives starts_[0] and call 6 starts_[2].
  const auto at = [&](std::int64_t call) { return starts_[static_cast<std::size_t>(std::clamp<std::int64_t>(call - first_ + 1, 0, size()))]; };
  const std::span<std::uint8_t> pixels = canvas.writable_pixels();
  if (to > from) {
    for (std::uint32_t k = at(from); k < at(to); ++k) pixels[writes_[k].at] = writes_[k].after;
  } else {
    // Newest first, so a pixel written twice ends with its earliest before value.
    for (std::uint32_t k = at(from); k > at(to); --k) pixels[writes_[k - 1].at] = writes_[k - 1].before;
  }
}

}  // namespace showtime
