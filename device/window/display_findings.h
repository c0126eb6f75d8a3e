#pragma once
// What the window found where it looked for a display as it opened, and the one line of
// orbiflux --check-display that says it: the display tried and why no window opens
// there, with what to do about it. No SDL.
#include <string>

namespace device::window {

// How a display server answered the show's connection.
enum class Answer {
  not_tried,  // not looked at
  nothing,    // nothing took the connection: no server or compositor there
  refused,    // an X server turned it down (Findings::x11_reason says why)
  silent,     // it took the connection but did not answer in time: stopped or hung
  no_seat,    // a Wayland compositor without an input seat (a headless one)
  answered,
};

struct Findings {
  Answer x11 = Answer::not_tried;      // the X display DISPLAY names
  std::string x11_reason;              // with refused: the server's own words
  Answer wayland = Answer::not_tried;  // the compositor WAYLAND_DISPLAY (or wayland-0) names
  std::string driver;                  // the SDL video driver that started; empty for none
  std::string sdl_error;               // SDL's own word where it started no driver or made no window
  bool opened = false;                 // the show's window opened
};

// The environment that names the displays, as getenv gives it (null when unset).
struct DisplayEnv {
  const char* display = nullptr;
  const char* wayland_display = nullptr;
  const char* sdl_videodriver = nullptr;
  const char* xauthority = nullptr;
};
DisplayEnv display_env();

// The line, "orbiflux: " and what was found, without a line break. What it echoes of
// the environment and the servers has its control characters escaped.
std::string findings_line(const Findings& found, const DisplayEnv& env);

}  // namespace device::window
