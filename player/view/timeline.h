#pragma once
// The player's status as the window shows it: a thin timeline with a mark at each
// chapter's start, the show time, the speed and the chapter's name in the device's own
// 8 x 8 font, and "paused" while it is. It goes in the black margin below the picture
// where there is room for it, and over the picture's bottom edge where there is not. No
// SDL: it is drawn into an overlay image, and a click on it reads back as a show time.
#include <cstdint>
#include <optional>

#include "device/picture/layout.h"
#include "device/picture/overlay.h"
#include "device/viewer_display.h"

namespace player::view {

// Where the timeline goes in the window, in window pixels.
struct TimelinePlace {
  device::picture::Rect box;  // the whole overlay
  int unit = 1;               // one font pixel is unit x unit: the picture's scale, at least 1
  int bar_x0 = 0;             // the bar's first pixel (show time 0)
  int bar_x1 = 0;             // its last (the end of the show)
  int bar_y = 0;              // the top of the bar's row
};

// Its place in a window height pixels tall whose picture lies as in layout: as wide as
// the picture.
TimelinePlace place_timeline(const device::picture::Layout& layout, int height_px);

// The status drawn for its place: the overlay that goes at place.box.
device::picture::Overlay draw_timeline(const device::PlayerStatus& status, const TimelinePlace& place);

// The window x where show time ms lies on the bar.
int timeline_x(const TimelinePlace& place, std::int64_t ms, std::int64_t length_ms);
// The show time a click at window pixel (x, y) asks for: nullopt when it misses the
// timeline. A click just beside either end of the bar counts as that end.
std::optional<std::int64_t> timeline_ms_at(const TimelinePlace& place, std::int64_t length_ms, int x, int y);

}  // namespace player::view
