#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "showtime/frame_clock.h"
#include "device/viewer_display.h"

namespace tools {

// A chapter of a clip, its times in milliseconds from the clip's start, and where it ends:
// where the next one starts, the last at the clip's end.
struct ClipChapter : device::Chapter {
  std::int64_t end_ms = 0;
};

// The chapters of the show (each with its start in show time, in order) that a clip of
// frames frames on clock holds. A chapter starts at the first frame at or after its own
// start, so the frame there is one of its screens: the chapter in progress at the clip's
// start starts it at 0, and a chapter that no frame shows (one that starts after the
// last frame, or whose first frame shows the next one already) is left out. Each time is
// its frame's time rounded down to a whole millisecond: still after the frame before it
// (a frame lasts a millisecond or more), so a player that goes by the time of the frame
// on view names the chapter from its first frame on, and a seek to the chapter lands on
// that frame. A clock at 1000 frames a second, one frame a millisecond, gives the show's
// own times.
std::vector<ClipChapter> clip_chapters(std::span<const device::Chapter> show, const showtime::FrameClock& clock,
                                       std::int64_t frames);

// The chapters as --chapters prints them: one a line, its start in milliseconds, a tab
// and its name.
std::string chapter_lines(std::span<const ClipChapter> chapters);

}  // namespace tools
