#pragma once
// The window under the player's control, apart from SDL: what it shows of the player's
// status (the title, the timeline over the window's pixels) and the viewer's commands
// waiting for the player to take them.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "device/picture/layout.h"
#include "device/picture/overlay.h"
#include "player/view/timeline.h"
#include "device/viewer_display.h"

namespace player::view {

class PlayerView {
 public:
  using Clock = std::chrono::steady_clock;

  struct Changed {
    bool title = false;
    bool overlay = false;
  };

  // The status from now on, and what that changes on view.
  Changed set_status(const device::PlayerStatus& status);
  // The window is now width x height pixels: true when the overlay moved with it.
  bool resize(int width_px, int height_px);

  const std::string& title() const { return status_.title; }
  // The timeline while it is on view, else nullptr.
  const device::picture::Overlay* overlay() const { return overlay_ ? &*overlay_ : nullptr; }
  // The show time on view at t, in the player's wait (a screenshot's name).
  std::int64_t show_ms_at(Clock::time_point t) const;

  // What the viewer did, in window pixels for a click, for the player's next wait. Mouse
  // moves in a row are one.
  void activity();
  void control(device::Command::Kind kind);
  // A click on the timeline on view seeks; anywhere else it is only activity. It is read
  // against the timeline as it is when the player takes it, after what came before it:
  // a click right after a mouse move or a key that brings the timeline meets it there.
  void click(int x_px, int y_px);
  // The oldest command not yet taken.
  std::optional<device::Command> next();

 private:
  void redraw();

  device::PlayerStatus status_;
  bool has_status_ = false;
  int width_px_ = 0;
  int height_px_ = 0;
  TimelinePlace place_;
  std::optional<device::picture::Overlay> overlay_;
  struct Input {
    device::Command command;  // unless a click
    bool click = false;
    int x_px = 0;
    int y_px = 0;
  };
  std::deque<Input> inputs_;
};

}  // namespace player::view
