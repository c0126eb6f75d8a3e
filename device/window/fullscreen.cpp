#include "device/window/fullscreen.h"

namespace device::window {

void Fullscreen::toggle() {
  const bool now_on = !on();
  ask(now_on);
  SDL_ShowCursor(now_on ? SDL_DISABLE : SDL_ENABLE);
}

// On X11 the window is not yet on view, so it says so itself (its _NET_WM_STATE), as a
// window manager reads it when the window is mapped; without one nothing happens, as
// for a toggle. Elsewhere SDL makes it fullscreen as it shows it.
void Fullscreen::open_in() {
#if ORBIFLUX_X11
  if (x11_.ok()) {
    asked_ = true;
    x11::open_fullscreen(x11_.display, x11_.window);
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
#endif
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(SDL_DISABLE);
}

bool Fullscreen::on() const {
#if ORBIFLUX_X11
  if (x11_.ok()) return asked_;
#endif
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// On X11 the request goes to the window manager directly and is not waited for: SDL
// 2.26 waits up to 100 ms for the window manager to resize the window, every time, when
// going fullscreen, when leaving it and when a fullscreen window is closed; and without
// a window manager nothing ever answers. The answer, a resize, is handled like any other.
void Fullscreen::ask(bool on) {
#if ORBIFLUX_X11
  if (x11_.ok()) {
    asked_ = on;
    x11::request_fullscreen(x11_.display, x11_.window, on);
    return;
  }
#endif
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace device::window
