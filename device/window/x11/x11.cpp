/*
 * Reads the X connection and window id out of SDL's window.
 */
#include "device/window/x11/x11.h"

namespace device::window::x11 {

Handles handles_of([[maybe_unused]] SDL_Window* window) {
  Handles x;
#if ORBIFLUX_X11
  SDL_SysWMinfo info;
  // SDL refuses the query below unless this version is filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
  }
#endif
  return x;
}

}  // namespace device::window::x11
