#pragma once
#include <chrono>
#include <string_view>

#include "device/window/timing.h"
#include "device/window/wayland/wayland.h"
#include "device/window/x11/x11.h"

namespace device::window {

// How a wait sleeps while the window stays open to its events, so that a close, a resize
// or an uncovered window is handled at once: on the X connection or the Wayland one
// where there is one, else in SDL's event wait on the drivers where that sleeps, else
// plainly, looking at the events every 100 ms (the drivers left have no windows to close,
// but may have a keyboard).
class EventSleep {
 public:
  using Clock = std::chrono::steady_clock;

  EventSleep(const x11::Handles& x11, const wayland::Handles& wayland, std::string_view driver);

  // How much of the time left before a deadline is slept plainly at the end, after the
  // sleep for events.
  Clock::duration final_stretch(Clock::duration left) const;

  // Sleeps until the time, or until the window has events, whichever is first. True
  // when there may be events to handle. A Wayland connection found lost ends the show
  // with one line and status 1.
  bool sleep_until(Clock::time_point until);

 private:
  enum class How { x11_connection, wayland_connection, sdl_event_wait, plain };

  How how_ = How::plain;
  x11::Handles x11_;
  wayland::Handles wayland_;
  DeadlinePoll poll_;
};

}  // namespace device::window
