#include "device/window/sdl_window.h"

#include "device/canvas.h"
#include "device/picture/layout.h"

namespace device::window {

WindowPtr create_window() {
  // A whole multiple of 640 x 480 keeps pixels square.
  int scale = 1;
  SDL_Rect usable{};
  const bool have_usable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (have_usable) scale = picture::opening_scale(usable.w, usable.h);
  const int w = Canvas::width * scale;
  const int h = Canvas::height * scale;
  const int x = have_usable ? usable.x + (usable.w - w) / 2 : SDL_WINDOWPOS_CENTERED;
  const int y = have_usable ? usable.y + (usable.h - h) / 2 : SDL_WINDOWPOS_CENTERED;
  WindowPtr window(
      SDL_CreateWindow("Orbiflux", x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (window) SDL_SetWindowMinimumSize(window.get(), Canvas::width, Canvas::height);
  return window;
}

}  // namespace device::window
