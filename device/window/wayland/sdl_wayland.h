#pragma once
// The show's SDL window as the Wayland compositor knows it, where SDL made it on Wayland.
#include "device/window/sdl.h"

#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(ORBIFLUX_WAYLAND_CLIENT)
// libwayland-client is linked, so the window deals with the compositor itself as well:
// the compositor's probe, buffers of its own, the wait on the connection.
#define ORBIFLUX_WAYLAND 1
#endif

struct wl_display;
struct wl_surface;

namespace device::window {

struct WaylandWindow {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;

  bool ok() const { return display != nullptr; }
};

// The Wayland window under window, or one that is not ok() on other drivers.
WaylandWindow wayland_window_of(SDL_Window* window);

}  // namespace device::window
