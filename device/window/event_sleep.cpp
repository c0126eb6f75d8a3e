#include "device/window/event_sleep.h"

#include <thread>

#include "device/window/drivers.h"

#if ORBIFLUX_X11 && defined(__linux__)
#define ORBIFLUX_X11_WAIT 1
#include <poll.h>
#else
#define ORBIFLUX_X11_WAIT 0
#endif

namespace device::window {

// A wait on X11 sleeps on the X connection directly: SDL 2.26's own event wait does
// sleep there, but every event that arrives during it makes SDL send a wake-up message
// to the window over a second connection, and when the event is the close request that
// message can reach the server after the window is gone, and the X error ends the
// program with status 1 instead of 130.
//
// On Wayland, SDL 2.26's event wait counts whole milliseconds, and with less than one
// left it returns at once, so a wait would spin through its last millisecond; it also
// wakes for every frame callback SDL asked for. The wait sleeps on the compositor's
// connection instead, to the nanosecond (wayland_wait.h).
EventSleep::EventSleep(const x11::Handles& x11, const wayland::Handles& wayland, std::string_view driver)
    : x11_(x11), wayland_(wayland) {
#if ORBIFLUX_X11_WAIT
  if (x11_.ok()) {
    how_ = How::x11_connection;
    return;
  }
#endif
#if ORBIFLUX_WAYLAND
  if (wayland_.ok()) {
    how_ = How::wayland_connection;
    return;
  }
#endif
  how_ = sleeps_in_event_wait(driver) ? How::sdl_event_wait : How::plain;
}

// A long sleep may end late: a poll's own timeout may run over by up to 0.1 % of its
// length (Linux's slack; the connection waits use a timer without it where there is
// one, timing.h), SDL's event wait counts whole milliseconds, and a processor
// that has been idle for a while takes its time to wake (on a virtual machine here a
// 10 ms sleep ended 40 to 100 µs late, a 0.2 ms one 20 µs). So the long sleep stops this
// long before the deadline, and a short plain sleep ends the wait.
EventSleep::Clock::duration EventSleep::final_stretch(Clock::duration left) const {
  constexpr auto waking = std::chrono::microseconds(200);
  switch (how_) {
    case How::sdl_event_wait: return left / 500 + std::chrono::milliseconds(2);
    case How::x11_connection:
    case How::wayland_connection:
      if (poll_.exact()) return waking;
      break;
    case How::plain: break;
  }
  return left / 500 + waking;
}

bool EventSleep::sleep_until(Clock::time_point until) {
  switch (how_) {
    case How::x11_connection: {
#if ORBIFLUX_X11_WAIT
      // Events can arrive while earlier ones are handled: a present, or any call that
      // waits for the server's answer, reads them off the connection into Xlib's queue,
      // and SDL reads that queue again only in its next round of polling, as it keeps
      // events queued during one round for the next. The connection says nothing of
      // either, so they are handled before any sleep on it.
      if (XEventsQueued(x11_.display, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        return true;
      }
      pollfd x{ConnectionNumber(x11_.display), POLLIN, 0};
      // Nothing arrived (0): the events were all handled before the sleep.
      return poll_.wait(x, until) != 0;
#else
      return true;
#endif
    }
    case How::wayland_connection: {
#if ORBIFLUX_WAYLAND
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
      switch (wayland::sleep_on(wayland_.display, poll_, until)) {
        case wayland::Woken::by_events: return true;
        case wayland::Woken::by_deadline:
        case wayland::Woken::by_other: return false;
        case wayland::Woken::lost: quit_at_once(wayland::lost_line(wayland_.display), 1);
      }
#endif
      return true;
    }
    case How::sdl_event_wait: {
      const auto ms = std::chrono::floor<std::chrono::milliseconds>(until - Clock::now()).count();
      // The event, if one comes, stays in the queue for the display to handle.
      if (ms >= 1) SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
      return true;
    }
    case How::plain: {
      // SDL's event wait would wake every millisecond here: the wait sleeps plainly, at
      // most 100 ms at a time, and its events are looked at in between, so that a long
      // sleep (a paused player's) still hears the keyboard.
      constexpr std::chrono::milliseconds kLookEvery{100};
      if (until - Clock::now() > kLookEvery) {
        std::this_thread::sleep_for(kLookEvery);
        return true;
      }
      std::this_thread::sleep_until(until);
      return false;
    }
  }
  return false;
}

}  // namespace device::window
