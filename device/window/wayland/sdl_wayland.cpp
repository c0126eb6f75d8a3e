/*
 * Asks SDL for the window's native handles and copies display and surface if the driver is
 * Wayland; otherwise both stay null.
 */
#include "device/window/wayland/sdl_wayland.h"

#if defined(ORBIFLUX_WAYLAND)
#include <SDL_syswm.h>
#endif

namespace device::window {

WaylandWindow wayland_window_of([[maybe_unused]] SDL_Window* window) {
  WaylandWindow w;
#if defined(ORBIFLUX_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
    w.display = info.info.wl.display;
    w.surface = info.info.wl.surface;
  }
#endif
  return w;
}

}  // namespace device::window
