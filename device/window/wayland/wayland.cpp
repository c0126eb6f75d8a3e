/*
 * Reads the Wayland display and surface from SDL's window information, whose version must be
 * filled in before the call; other drivers leave both null.
 */
#include "device/window/wayland/wayland.h"

#if ORBIFLUX_WAYLAND
#include <SDL_syswm.h>
#endif

namespace device::window::wayland {

Handles handles_of([[maybe_unused]] SDL_Window* window) {
  Handles w;
#if ORBIFLUX_WAYLAND
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
    w.display = info.info.wl.display;
    w.surface = info.info.wl.surface;
  }
#endif
  return w;
}

}  // namespace device::window::wayland
