#include "device/window/sdl_window.h"

#include <vector>

#include "device/canvas.h"
#include "device/display.h"
#include "device/picture/layout.h"
#include "device/window/icon_pixels.h"  // made by the build (icon_pixels.cpp)

namespace device::window {
namespace {

// On X11 SDL sets it as the window's _NET_WM_ICON, which is what window managers and task
// bars show where no desktop entry names the program's icon. On Wayland SDL 2 sets none:
// there the compositor takes the icon the installed desktop entry names, by the window's
// app id.
void set_icon(SDL_Window* window) {
  std::vector<std::uint32_t> argb(std::begin(kIconArgb), std::end(kIconArgb));
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // a window without its icon is still the show's
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

// A scale the viewer chose is taken as it is, as the default's smallest, 1, is on a
// desktop smaller than the canvas: the window asks for that size, centred on the usable
// area even where it is larger; the window manager may hold it to the screen, and the
// picture fits whatever size the window gets, as after any resize.
WindowPtr create_window() {
  // A whole multiple of 640 x 480 keeps pixels square.
  const WindowChoice chosen = chosen_window();
  int scale = 1;
  SDL_Rect usable{};
  const bool have_usable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (chosen.scale >= 1) {
    scale = chosen.scale;
  } else if (have_usable) {
    scale = picture::opening_scale(usable.w, usable.h);
  }
  const int w = Canvas::width * scale;
  const int h = Canvas::height * scale;
  const int x = have_usable ? usable.x + (usable.w - w) / 2 : SDL_WINDOWPOS_CENTERED;
  const int y = have_usable ? usable.y + (usable.h - h) / 2 : SDL_WINDOWPOS_CENTERED;
  WindowPtr window(
      SDL_CreateWindow("Orbiflux", x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (window) {
    SDL_SetWindowMinimumSize(window.get(), Canvas::width, Canvas::height);
    set_icon(window.get());
  }
  return window;
}

}  // namespace device::window
