#pragma once
// SDL events made up for the window's unit tests, as SDL would deliver them.
#include "device/window/sdl.h"

namespace testing_support {

// A key pressed, with these modifiers; repeat nonzero for the repeats of a key held down.
inline SDL_Event key_down(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

}  // namespace testing_support
