#pragma once
// A display that a viewer steers: it shows a picture when told, sleeps until a deadline
// or until the viewer does something, and shows where the show is. The player
// (player/) drives it; the plain Display::delay stays what the show uses without one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "device/canvas.h"
#include "device/display.h"
#include "device/tool_controls.h"

namespace device {

// What the viewer did, as the platform maps its keys, clicks and mouse to it.
struct Command {
  enum class Kind {
    timeout,           // nothing: the wait reached its deadline
    close,             // the viewer closed the display
    activity,          // the mouse moved: the status comes on view for a while
    pause,             // pause, or resume when paused (Space)
    back,              // 5 s back (Left)
    forward,           // 5 s forward (Right)
    previous_wait,     // the previous frame: the wait before the one on view (,), pausing
    next_wait,         // the next frame (.), pausing
    previous_chapter,  // the start of the chapter on view, or of the one before (Page Up)
    next_chapter,      // the start of the next chapter (Page Down); from the last, the end, pausing
    start,             // the start of the show (Home)
    slower,            // half the speed, down to 1/8 ([)
    faster,            // twice the speed, up to 4 times (])
    seek,              // to seek_ms (a click on the timeline)
    end,               // the end of the show, pausing (End)
    explain_on,        // from now on, tell the display how each frame on view is drawn
    explain_off,       // no more of that; the frame's whole picture on view again
    after_call,        // the canvas right after trace line `call` of the show, pausing
  };
  Kind kind = Kind::timeout;
  std::int64_t seek_ms = 0;  // with seek: the show time asked for; any value, clamped to the show
  std::int64_t call = 0;     // with after_call: the trace line (1-based, waits counted); any value
};

// A wait on view: from start_ms for ms > 0 milliseconds of show time, made by the call
// on line `call` of the whole show's trace (the strip of the show's timing shows them).
struct WaitMark {
  std::int64_t start_ms = 0;
  int ms = 0;
  std::int64_t call = 0;
};

// How the frame on view is drawn: its calls (every call since the last wait on view, up
// to and including the wait that shows them), and which of them the canvas on view is
// right after. Valid during the call that tells it.
struct CallFrame {
  std::int64_t first = 1;   // the trace line (1-based, waits counted) of its first call
  std::string_view lines;   // each call as the trace with sources has it, "LINE\tSOURCE\n"
  std::span<const std::uint32_t> starts;  // call k's pixels are writes[starts[k], starts[k + 1])
  std::span<const PixelWrite> writes;     // every pixel each call wrote
  std::int64_t selected = 0;              // the canvas on view is right after this call
  std::int64_t start_ms = 0;              // the wait that shows it: its show time and length
  int ms = 0;
  std::span<const WaitMark> waits;        // every wait on view of the show, in order
};

// A chapter mark on the timeline.
struct Chapter {
  std::string_view name;
  std::int64_t start_ms = 0;
};

// Where the show is, for the viewer: what a timeline, a clock and a title need. The
// texts are ready to draw; the numbers place the marks.
struct PlayerStatus {
  std::int64_t show_ms = 0;            // the show time on view
  std::int64_t length_ms = 0;          // the whole show
  std::span<const Chapter> chapters;   // in order, the first at 0; valid while the player lives
  std::size_t chapter = 0;             // the index of the chapter on view
  int speed_log2 = 0;                  // the speed is 2 to this power, -3 to 2
  bool paused = false;
  bool visible = false;                // the timeline, clock, speed and chapter are on view
  std::string time_text;               // show_ms as m:ss.mmm
  std::string speed_text;              // "1x", "2x", "1/8x"...
  std::string title;                   // the window's title: the chapter, and whether paused
  // The show time on view at a moment of the wait in progress, to the millisecond (what a
  // screenshot is named by): show_ms goes on at the speed unless paused. It reads the
  // player's own state, so it may be called only in wait().
  std::function<std::int64_t(std::chrono::steady_clock::time_point)> show_ms_at;
};

class ViewerDisplay : public Display {
 public:
  using Clock = std::chrono::steady_clock;

  // How the player times the waits on this display, as its plain delay does.
  enum class Pacing {
    from_call,    // each wait lasts its length from when the show reaches it
    on_schedule,  // a wait that follows one that ran out begins where that one was due,
                  // so late timers and the drawing between waits do not add up
  };
  virtual Pacing pacing() const { return Pacing::from_call; }

  // Puts the canvas on view now and returns at once.
  virtual void show(const Canvas& canvas) = 0;

  // Sleeps until `until` (which may be Clock::time_point::max()) or until the viewer does
  // something, whichever comes first, and says which. A timeout never comes before
  // `until`: the last stretch is slept as closely as Display::delay keeps its deadlines.
  // What the viewer did while nobody was waiting comes at the next call, one thing a call,
  // in order. The canvas last shown stays on view (also when the window is uncovered or
  // resized).
  virtual Command wait(Clock::time_point until) = 0;

  // What to show of the player's status from now on, drawn over the picture while
  // status.visible, and as the window's title.
  virtual void set_status(const PlayerStatus& status) = 0;

  // How the frame on view is drawn, after each show() while the viewer asked for it
  // (Command::Kind::explain_on). A display without a way to show it ignores it.
  virtual void explain(const CallFrame& /*frame*/) {}
};

}  // namespace device
