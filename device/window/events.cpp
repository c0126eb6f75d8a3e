/*
 * Reduces one SDL event to the single meaning the window acts on, keeping no state between events.
 * The event's type is checked first, because it decides which member of SDL's union may be read.
 */
#include "device/window/events.h"

namespace device::window {
namespace {

EventMeaning meaning_of_key(const SDL_KeyboardEvent& key) {
  if (key.repeat != 0) return EventMeaning::none;
  const SDL_Keysym k = key.keysym;
  const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
  // The modifiers are tested by bit, so either Alt key will do and further modifiers held with it
  // change nothing.
  if (k.sym == SDLK_F11 || (enter && (k.mod & KMOD_ALT) != 0)) return EventMeaning::toggle_fullscreen;
  if (k.sym == SDLK_F12 || (k.sym == SDLK_F5 && (k.mod & KMOD_CTRL) != 0)) return EventMeaning::screenshot;
  return EventMeaning::none;
}

EventMeaning meaning_of_window(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE: return EventMeaning::close;
    case SDL_WINDOWEVENT_EXPOSED:
    // SDL sends this for sizes the program sets as well, and ahead of SDL_WINDOWEVENT_RESIZED,
    // which therefore needs no case.
    case SDL_WINDOWEVENT_SIZE_CHANGED: return EventMeaning::repaint;
    default: return EventMeaning::none;
  }
}

}  // namespace

EventMeaning meaning_of(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: return EventMeaning::close;
    case SDL_KEYDOWN: return meaning_of_key(event.key);
    case SDL_WINDOWEVENT: return meaning_of_window(event.window);
    case SDL_RENDER_DEVICE_RESET: return EventMeaning::device_reset;
    default: return EventMeaning::none;
  }
}

}  // namespace device::window
