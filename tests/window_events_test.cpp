// What the window makes of SDL's events: closing, fullscreen, repainting, screenshots,
// and nothing for any other key, so that nothing the viewer types reaches the show.
#include "device/window/events.h"

#include <gtest/gtest.h>

#include "tests/sdl_events.h"

namespace {

using device::window::EventMeaning;
using testing_support::key_down;

// Makes the press first and then changes only its type, so everything else stays as key_down left
// it. The row "F11 released" therefore differs from "F11" in the type alone, and its expected none
// shows that a release must not toggle fullscreen a second time.
SDL_Event key_up(SDL_Keycode key) {
  SDL_Event e = key_down(key);
  e.type = SDL_KEYUP;
  return e;
}

SDL_Event window_event(SDL_WindowEventID id) {
  // SDL_Event is a union; zeroing it keeps fields not set here from holding garbage. The window
  // member is the one to fill once the type is SDL_WINDOWEVENT.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = static_cast<Uint8>(id);
  return e;
}

// For events told apart by their type alone. The rest stays zero, so the mouse click row names no
// button.
SDL_Event of_type(SDL_EventType type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

TEST(WindowEvents, EachEventMeansOneWindowChoreOrNothing) {
  struct Case {
    const char* what;
    SDL_Event event;
    EventMeaning meaning;
  };
  // key_down takes the key, then the modifiers, then the repeat count, where 1 marks auto-repeat.
  // Rows come in contrasting sets: Enter means fullscreen with either Alt but nothing alone or
  // with Ctrl, and F5 needs Ctrl. Repeats are none, or a held F11 would keep flipping the window
  // in and out of fullscreen.
  const Case cases[] = {
      {"quit", of_type(SDL_QUIT), EventMeaning::close},
      {"the window's close button", window_event(SDL_WINDOWEVENT_CLOSE), EventMeaning::close},
      {"F11", key_down(SDLK_F11), EventMeaning::toggle_fullscreen},
      {"F11 with a modifier", key_down(SDLK_F11, KMOD_LSHIFT), EventMeaning::toggle_fullscreen},
      {"F11 held down (auto-repeat)", key_down(SDLK_F11, KMOD_NONE, 1), EventMeaning::none},
      {"Alt+Enter", key_down(SDLK_RETURN, KMOD_LALT), EventMeaning::toggle_fullscreen},
      {"right Alt+Enter on the keypad", key_down(SDLK_KP_ENTER, KMOD_RALT), EventMeaning::toggle_fullscreen},
      {"Alt+Enter held down", key_down(SDLK_RETURN, KMOD_LALT, 1), EventMeaning::none},
      {"Enter alone", key_down(SDLK_RETURN), EventMeaning::none},
      {"Ctrl+Enter", key_down(SDLK_RETURN, KMOD_LCTRL), EventMeaning::none},
      {"F12", key_down(SDLK_F12), EventMeaning::screenshot},
      {"F12 held down", key_down(SDLK_F12, KMOD_NONE, 1), EventMeaning::none},
      {"Ctrl+F5", key_down(SDLK_F5, KMOD_RCTRL), EventMeaning::screenshot},
      {"Ctrl+F5 held down", key_down(SDLK_F5, KMOD_LCTRL, 1), EventMeaning::none},
      {"F5 alone", key_down(SDLK_F5), EventMeaning::none},
      {"Esc", key_down(SDLK_ESCAPE), EventMeaning::none},
      {"Space", key_down(SDLK_SPACE), EventMeaning::none},
      {"q", key_down(SDLK_q), EventMeaning::none},
      {"Alt+F4 as a key", key_down(SDLK_F4, KMOD_LALT), EventMeaning::none},
      {"F11 released", key_up(SDLK_F11), EventMeaning::none},
      {"uncovered", window_event(SDL_WINDOWEVENT_EXPOSED), EventMeaning::repaint},
      {"resized", window_event(SDL_WINDOWEVENT_SIZE_CHANGED), EventMeaning::repaint},
      {"moved", window_event(SDL_WINDOWEVENT_MOVED), EventMeaning::none},
      {"focus lost", window_event(SDL_WINDOWEVENT_FOCUS_LOST), EventMeaning::none},
      {"the graphics device reset", of_type(SDL_RENDER_DEVICE_RESET), EventMeaning::device_reset},
      {"a mouse click", of_type(SDL_MOUSEBUTTONDOWN), EventMeaning::none},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the remaining rows run after a failure, and the row's text says which one
    // failed.
    EXPECT_EQ(device::window::meaning_of(c.event), c.meaning) << c.what;
  }
}

}  // namespace
