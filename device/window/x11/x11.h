#pragma once
// The X11 side of the window, as the rest of the window sees it: SDL's handles of the
// show's window where SDL made it on X11, and, where the window deals with the X server
// itself as well (ORBIFLUX_X11, from the build: SDL's X11 driver, and Xlib linked), the
// probe of the server, its errors and a lost or silent server, pictures put straight to
// the window, and requests to the window manager and the compositor. The files beside
// this one are its parts; nothing outside this folder includes them.
#include "device/window/sdl.h"

#if ORBIFLUX_X11
#include <SDL_syswm.h>

#include "device/window/x11/x11_errors.h"
#include "device/window/x11/x11_probe.h"
#include "device/window/x11/x11_put.h"
#include "device/window/x11/x11_requests.h"
#endif

namespace device::window::x11 {

// The X server's display connection and window under an SDL window.
struct Handles {
#if ORBIFLUX_X11
  ::Display* display = nullptr;
  ::Window window = 0;
#endif
  bool ok() const {
#if ORBIFLUX_X11
    return display != nullptr;
#else
    return false;
#endif
  }
};

// The handles of window, or ones that are not ok() on other drivers.
Handles handles_of(SDL_Window* window);

// Pictures put straight to the window (x11_put.h), named where the build has none.
class WindowPut;

}  // namespace device::window::x11
