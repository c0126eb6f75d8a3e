#pragma once
// The calls of one frame, as the page's "How it is drawn" panel shows them: every call
// since the last wait on view up to and including the wait that shows them, each with
// its trace line, the line of the show that made it, and every pixel it wrote. From it
// the canvas right after any of those calls is made again, without running the show.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/canvas.h"
#include "device/tool_controls.h"

namespace showtime {

// A trace sink and a write sink at once: set both while a run is recorded. The calls
// are counted as the trace counts them (1-based, waits counted), from the number of
// calls made before the run began.
class FrameRecord final : public device::TraceSink, public device::WriteSink {
 public:
  // A run begins after `calls_before` calls of the show; nothing of it is recorded yet.
  void restart(std::int64_t calls_before);
  // A wait on view has ended: the next call begins a new frame.
  void next_frame();
  // As next_frame, the frame that ends kept in `kept` (what it held is given up).
  void next_frame(FrameRecord& kept);

  void call(std::string_view line, const device::CallSource& from) override;
  void wrote(std::span<const device::PixelWrite> pixels) override;

  // The trace line of the frame's first call, and the number of its calls so far.
  std::int64_t first() const { return first_; }
  std::int64_t size() const { return static_cast<std::int64_t>(starts_.size()) - 1; }
  std::int64_t last() const { return first_ + size() - 1; }
  bool holds(std::int64_t call) const { return call >= first_ && call <= last(); }
  // The calls as the trace with sources has them: "LINE\tSOURCE", one a line.
  std::string_view lines() const { return lines_; }
  // Where each call's pixels begin in writes(), and where the last one's end.
  std::span<const std::uint32_t> starts() const { return starts_; }
  std::span<const device::PixelWrite> writes() const { return writes_; }

  // Takes canvas, as it is right after call `from` of the frame (or before its first
  // call, first() - 1), to as it is right after call `to`.
  void step(device::Canvas& canvas, std::int64_t from, std::int64_t to) const;

 private:
  std::int64_t calls_ = 0;  // made so far
  std::int64_t first_ = 1;
  std::string lines_;
  std::vector<std::uint32_t> starts_{0};
  std::vector<device::PixelWrite> writes_;
};

}  // namespace showtime
