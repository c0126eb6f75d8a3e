#pragma once
// The frame clock: the frames of a video, counted on show time, which the render tool
// uses to write videos and frame folders and to time a clip's chapters. It reads no
// clock of the wall.
#include <algorithm>
#include <cstdint>

namespace showtime {

// The frames of a video that starts at show time from_ms and runs at fps frames a second:
// frame k shows the screen on view at show time from_ms + k * 1000 / fps, what a monitor
// refreshing fps times a second would have shown. All arithmetic is on whole numbers, so
// no frame drifts however long the video runs. Callers keep times and fps small enough
// that time * fps fits in 64 bits (the render tool allows times up to 10^12 ms and fps up
// to 1000).
struct FrameClock {
  int fps = 60;
  std::int64_t from_ms = 0;

  // The first frame whose time is at or after show time t_ms (0 for any t_ms <= from_ms).
  std::int64_t first_at_or_after(std::int64_t t_ms) const {
    const std::int64_t ticks = (t_ms - from_ms) * fps;  // the frame count times 1000
    if (ticks <= 0) return 0;
    return (ticks + 999) / 1000;
  }

  // How many frames a video from from_ms up to (not including) to_ms has.
  std::int64_t count_until(std::int64_t to_ms) const { return first_at_or_after(to_ms); }

  // The frames that fall inside a wait covering show times [start_ms, start_ms + ms):
  // [first, last), empty when the wait holds no frame time.
  struct Range {
    std::int64_t first;
    std::int64_t last;
  };
  Range during(std::int64_t start_ms, std::int64_t ms) const {
    const std::int64_t first = first_at_or_after(start_ms);
    return {first, std::max(first, first_at_or_after(start_ms + ms))};
  }

  // The show time of frame k in milliseconds, rounded down. A wait starts and ends on a
  // whole millisecond, so this is always within the same wait as the exact frame time.
  std::int64_t time_ms(std::int64_t k) const { return from_ms + k * 1000 / fps; }
};

}  // namespace showtime
