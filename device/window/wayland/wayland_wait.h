#pragma once
// Sleeping on a Wayland connection until something arrives on it or a deadline passes,
// to the nanosecond, and what to say when the connection is lost.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/window/timing.h"

struct wl_display;

namespace device::window::wayland {

enum class Woken {
  by_deadline,
  by_events,  // events wait in the connection's default queue: its owner's to dispatch
  by_other,   // only other queues got events, or a signal came: sleep again if it is early
  lost,       // the connection failed: lost_line says how
};

// Reads from the connection as its other readers do (libwayland's prepare_read, flush,
// read_events or cancel_read), so that they never miss or steal each other's events.
// Nothing is dispatched here: the default queue's events are for whoever owns it (SDL,
// when its events are polled), and another queue's for whoever made it.
// The sleep itself is poll's (timing.h).
Woken sleep_on(wl_display* display, DeadlinePoll& poll, std::chrono::steady_clock::time_point until);

// The name the client connected to: WAYLAND_DISPLAY, or libwayland's default.
std::string display_name();

// The one line for a connection that failed with this error (an errno value); for a
// protocol error, the interface and id of the object that caused it and the code.
std::string lost_line(std::string_view display, int error, std::string_view interface, std::uint32_t id,
                      std::uint32_t code);
// Whether the connection has failed; the line for it (a connection closed under the
// process that has no error of its own yet counts as closed by the compositor).
bool failed(wl_display* display);
std::string lost_line(wl_display* display);

}  // namespace device::window::wayland
