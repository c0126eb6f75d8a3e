#pragma once
#include "device/window/sdl.h"
#include "device/window/x11/x11.h"

namespace device::window {

// Desktop fullscreen for the window, on and off, with the mouse pointer hidden there.
class Fullscreen {
 public:
  Fullscreen(SDL_Window* window, const x11::Handles& x11) : window_(window), x11_(x11) {}

  void toggle();
  // Before the window is first shown: it comes on view in fullscreen, as after a toggle.
  void open_in();

 private:
  bool on() const;  // as last asked for
  void ask(bool on);

  SDL_Window* window_;
  x11::Handles x11_;
  bool asked_ = false;  // on X11, what the window manager was last asked for
};

}  // namespace device::window
