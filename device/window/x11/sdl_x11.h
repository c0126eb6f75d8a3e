#pragma once
// The show's SDL window as the X server knows it, where SDL made it on X11.
#include "device/window/sdl.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#if defined(ORBIFLUX_XLIB)
// Xlib is linked, so the window deals with the X server itself as well: errors, a lost
// or silent server, requests to the window manager, the wait on the connection.
#define ORBIFLUX_X11 1
#endif
#endif

namespace device::window {

struct X11Window {
#if defined(SDL_VIDEO_DRIVER_X11)
  ::Display* display = nullptr;
  ::Window window = 0;
#endif
  bool ok() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    return display != nullptr;
#else
    return false;
#endif
  }
};

// The X11 window under window, or one that is not ok() on other drivers.
X11Window x11_window_of(SDL_Window* window);

}  // namespace device::window
