/*
 * Turns one SDL event into what the player should do: a command, a click with its position, or a
 * sign that the viewer is there. It keeps no state. Where the result is not a control,
 * Kind::timeout only fills the field, so what must be looked at first.
 */
#include "device/window/player_input.h"

namespace device::window {
namespace {

using Kind = Command::Kind;

PlayerInput control(Kind kind) { return {PlayerInput::What::control, kind, 0, 0}; }

PlayerInput of_key(const SDL_KeyboardEvent& key) {
  const SDL_Keysym k = key.keysym;
  // Shift and the lock keys are not in the mask, so they do not block a key.
  if ((k.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return {};
  const bool held = key.repeat != 0;
  switch (k.sym) {
    case SDLK_LEFT: return control(Kind::back);
    case SDLK_RIGHT: return control(Kind::forward);
    case SDLK_COMMA: return control(Kind::previous_wait);
    case SDLK_PERIOD: return control(Kind::next_wait);
    default: break;
  }
  // The stepping keys have returned by now, so a held Right gives forward on each repeat, while a
  // held Space gives pause once.
  if (held) return {};
  switch (k.sym) {
    case SDLK_SPACE: return control(Kind::pause);
    case SDLK_PAGEUP: return control(Kind::previous_chapter);
    case SDLK_PAGEDOWN: return control(Kind::next_chapter);
    case SDLK_HOME: return control(Kind::start);
    case SDLK_END: return control(Kind::end);
    case SDLK_LEFTBRACKET: return control(Kind::slower);
    case SDLK_RIGHTBRACKET: return control(Kind::faster);
    default: return {};
  }
}

}  // namespace

PlayerInput player_input_of(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: return of_key(event.key);
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: return {PlayerInput::What::activity, Kind::timeout, 0, 0};
    case SDL_MOUSEBUTTONDOWN:
      // Other buttons show the status but never seek.
      if (event.button.button != SDL_BUTTON_LEFT) return {PlayerInput::What::activity, Kind::timeout, 0, 0};
      return {PlayerInput::What::click, Kind::timeout, event.button.x, event.button.y};
    default: return {};
  }
}

}  // namespace device::window
