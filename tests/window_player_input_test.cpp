// What the viewer's keys and mouse mean to the player in the window: each control key,
// which of them repeat when held, and that keys with Ctrl, Alt or the system key are
// left alone.
#include "device/window/player_input.h"

#include <gtest/gtest.h>

#include "tests/sdl_events.h"

namespace {

using device::window::PlayerInput;
using Kind = device::Command::Kind;
using What = PlayerInput::What;
using testing_support::key_down;

TEST(PlayerInput, EachControlKeyAndWhetherItRepeats) {
  struct Case {
    const char* what;
    SDL_Keycode key;
    Kind kind;
    // True where holding the key should keep sending the command. That suits steps such as back
    // and forward; a held Space, for one, would otherwise pause and resume in turn.
    bool repeats;
  };
  const Case cases[] = {
      {"Space", SDLK_SPACE, Kind::pause, false},
      {"Left", SDLK_LEFT, Kind::back, true},
      {"Right", SDLK_RIGHT, Kind::forward, true},
      {",", SDLK_COMMA, Kind::previous_wait, true},
      {".", SDLK_PERIOD, Kind::next_wait, true},
      {"Page Up", SDLK_PAGEUP, Kind::previous_chapter, false},
      {"Page Down", SDLK_PAGEDOWN, Kind::next_chapter, false},
      {"Home", SDLK_HOME, Kind::start, false},
      {"End", SDLK_END, Kind::end, false},
      {"[", SDLK_LEFTBRACKET, Kind::slower, false},
      {"]", SDLK_RIGHTBRACKET, Kind::faster, false},
  };
  // Each key goes through the same five checks: pressed, with Shift, held, with a barred modifier,
  // and released.
  for (const Case& c : cases) {
    const PlayerInput pressed = device::window::player_input_of(key_down(c.key));
    EXPECT_EQ(pressed.what, What::control) << c.what;
    EXPECT_EQ(pressed.control, c.kind) << c.what;
    EXPECT_EQ(device::window::player_input_of(key_down(c.key, KMOD_LSHIFT)).control, c.kind) << c.what << " with Shift";
    const PlayerInput held = device::window::player_input_of(key_down(c.key, KMOD_NONE, 1));
    // Left held down is still a control, while Space held down gives none.
    EXPECT_EQ(held.what, c.repeats ? What::control : What::none) << c.what << " held down";
    // Left and right variants are mixed across the three modifiers. A failure prints the modifier
    // as a number, 64 for KMOD_LCTRL.
    for (const Uint16 mod : {KMOD_LCTRL, KMOD_RALT, KMOD_LGUI}) {
      EXPECT_EQ(device::window::player_input_of(key_down(c.key, mod)).what, What::none) << c.what << " with " << mod;
    }
    SDL_Event up = key_down(c.key);
    up.type = SDL_KEYUP;
    EXPECT_EQ(device::window::player_input_of(up).what, What::none) << c.what << " released";
  }
  // The window's own keys and any other are nothing to the player.
  for (const SDL_Keycode other : {SDLK_F11, SDLK_F12, SDLK_RETURN, SDLK_ESCAPE, SDLK_p, SDLK_UP}) {
    // A failure prints the keycode, for example 112 for SDLK_p.
    EXPECT_EQ(device::window::player_input_of(key_down(other)).what, What::none) << other;
  }
}

TEST(PlayerInput, TheMouseShowsTheStatusAndItsLeftButtonClicks) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  EXPECT_EQ(device::window::player_input_of(e).what, What::activity);
  // Cleared between kinds of event, since they share the union's storage and motion data could
  // otherwise be read as wheel data.
  e = {};
  e.type = SDL_MOUSEWHEEL;
  EXPECT_EQ(device::window::player_input_of(e).what, What::activity);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  // Two different values, so that swapped coordinates would fail below.
  e.button.x = 123;
  e.button.y = 456;
  const PlayerInput click = device::window::player_input_of(e);
  EXPECT_EQ(click.what, What::click);
  EXPECT_EQ(click.x, 123);
  EXPECT_EQ(click.y, 456);
  // Only the button changes, so the position alone does not make a click; any other button press
  // tested here merely counts as activity.
  e.button.button = SDL_BUTTON_RIGHT;
  EXPECT_EQ(device::window::player_input_of(e).what, What::activity);
  e.type = SDL_MOUSEBUTTONUP;
  // Back to the left button, so that the release is the only difference from the click above.
  e.button.button = SDL_BUTTON_LEFT;
  EXPECT_EQ(device::window::player_input_of(e).what, What::none) << "only the press counts";
}

}  // namespace
