#pragma once
// What the window guesses about SDL's drivers and the machine before it chooses how to
// present and how to wait.
#include <cstddef>
#include <string_view>

#include "device/window/sdl.h"

namespace device::window {

// The environment variable is set to something.
bool user_set(const char* variable);

// Calls f with each name in a comma-separated list of SDL video drivers.
template <typename F>
void for_each_driver(std::string_view names, F&& f) {
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    f(names.substr(0, comma));
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
}

// Whether SDL_VIDEODRIVER, where set, lists this driver among its names.
bool driver_allowed(std::string_view driver);

// Whether SDL will try its X11 driver: DISPLAY names a server, and SDL_VIDEODRIVER
// allows it.
bool x11_will_be_tried();

// Whether SDL tries its X11 driver before its Wayland driver: in its own order, or in
// the order SDL_VIDEODRIVER names them.
bool x11_tried_before_wayland();

// With no display SDL quietly falls back to drivers that show nothing; unless the user
// asked for a driver by name, that means there is no screen to show the show on.
bool is_invisible_driver(std::string_view name);

// Drivers whose windows have pixels of their own, in device pixels.
bool has_own_pixels(std::string_view driver);

// Drivers whose event wait sleeps until an event or the timeout. On the others SDL's
// wait wakes every millisecond to look for events (SDL 2.26: the offscreen and dummy
// drivers, KMSDRM, none of which has windows to close).
bool sleeps_in_event_wait(std::string_view driver);

// Whether the machine may have a GPU that OpenGL could use. On Linux every GPU driver
// has a node under /dev/dri; without one, every OpenGL renderer draws on the processor
// and there is no need to load one to find out.
bool may_have_gpu();

// A renderer that calls itself a GPU renderer but draws on the processor: Mesa's
// llvmpipe and softpipe and their like, which SDL picks on a virtual X server.
bool draws_on_processor(SDL_Renderer* renderer);

}  // namespace device::window
