#pragma once
// What the window's events mean to it, in one place: the display acts on the meaning and
// never looks into SDL's events itself.
#include "device/window/sdl.h"

namespace device::window {

enum class EventMeaning {
  none,               // nothing for the window to do
  close,              // the viewer closed the window
  toggle_fullscreen,  // F11 or Alt+Enter, pressed (not held)
  screenshot,         // F12 or Ctrl+F5, pressed (not held): the canvas on view to a file
  repaint,            // uncovered or resized: the picture goes on view again
  device_reset,       // the graphics device lost what it held
};

// Keys are window chores only: none reaches the show, so nothing the viewer types
// shortens or stops it. (Under the player, player_input.h reads the player's keys.)
EventMeaning meaning_of(const SDL_Event& event);

}  // namespace device::window
