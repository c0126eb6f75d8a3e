#pragma once
// What the viewer's keys and mouse mean to the player, where it steers the show
// (orbiflux --player). Without the player nothing here is read: events.h alone decides.
#include "device/window/sdl.h"
#include "device/viewer_display.h"

namespace device::window {

struct PlayerInput {
  enum class What {
    none,      // nothing for the player
    control,   // one of its keys: the command `control`
    activity,  // the mouse moved or was used: the status comes on view
    click,     // the left button pressed at (x, y), in window points: a seek on the timeline
  };
  What what = What::none;
  Command::Kind control = Command::Kind::timeout;
  int x = 0;
  int y = 0;
};

// Space, Left, Right, ',', '.', Page Up, Page Down, Home, '[' and ']' without Ctrl, Alt or
// the system key. Held down, only the keys that step (Left, Right, ',' and '.') repeat:
// a held Space would pause and resume over and over, a held Page Up run through every
// chapter.
PlayerInput player_input_of(const SDL_Event& event);

}  // namespace device::window
