#pragma once
// The Wayland side of the window, as the rest of the window sees it: SDL's handles of the
// show's window where SDL made it on Wayland, and, where the window deals with the
// compositor itself as well (ORBIFLUX_WAYLAND, from the build: SDL's Wayland driver, and
// libwayland-client linked), the compositor's probe, buffers of the show's own, the wait
// on the connection, and the guard for the memory files a window's pixels live in. The
// files beside this one are its parts; nothing outside this folder includes them.
#include "device/window/sdl.h"

#if ORBIFLUX_WAYLAND
#include "device/window/wayland/file_size_guard.h"
#include "device/window/wayland/wayland_probe.h"
#include "device/window/wayland/wayland_surface_presenter.h"
#include "device/window/wayland/wayland_wait.h"
#endif

struct wl_display;
struct wl_surface;

namespace device::window::wayland {

// The compositor's display connection and surface under an SDL window.
struct Handles {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;

  bool ok() const { return display != nullptr; }
};

// The handles of window, or ones that are not ok() on other drivers.
Handles handles_of(SDL_Window* window);

}  // namespace device::window::wayland
