#pragma once
#include <chrono>

namespace device::window::wayland {

enum class Compositor {
  absent,    // nothing to connect to (or not looked at: WAYLAND_SOCKET is for SDL alone)
  usable,    // it answered, and has an input seat
  seatless,  // it answered, but has no input seat (a headless compositor)
  silent,    // it took the connection but did not answer in time: stopped or hung
};

// Connects to the compositor that SDL would connect to, lists its globals and hangs up,
// within limit. SDL 2.26's Wayland driver cannot start on what is not usable: it takes
// the first seat for granted (and crashes without one) and waits for a silent compositor
// for ever.
Compositor probe_compositor(std::chrono::milliseconds limit);

}  // namespace device::window::wayland
