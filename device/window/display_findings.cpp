/*
 * Turns the outcome of trying to open the show's window into one line for the user. findings_line
 * names the display that took the window or, on failure, joins the reasons that x11_part and
 * wayland_part give, each of which returns an empty string when its display is not to blame. SDL's
 * own error fills in where those two cannot explain the failure. Text from the environment and
 * from SDL passes through tools::printable before it enters the line.
 */
#include "device/window/display_findings.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "device/window/timing.h"
#include "common/printable.h"

namespace device::window {
namespace {

// A variable that is set but empty counts as unset here, so DISPLAY="" reads like no DISPLAY.
bool set(const char* value) { return value != nullptr && *value != '\0'; }

// Null becomes empty text, so an unset variable can still be put into a message.
std::string shown(const char* value) { return tools::printable(value != nullptr ? value : ""); }

std::string silent_for() { return "did not answer within " + std::to_string(kAnswerLimit.count()) + " s"; }

std::string no_window_there(const std::string& display, const Findings& f) {
  return display + " answered, but SDL opened no window there: " + tools::printable(f.sdl_error);
}

// What is wrong with the X display and what to do about it; empty where it is not to blame.
std::string x11_part(const Findings& f, const DisplayEnv& env) {
  const std::string display = "the X display " + shown(env.display) + " (DISPLAY)";
  switch (f.x11) {
    case Answer::nothing: return "no X server answers at " + display + ": start one, or set DISPLAY to your desktop's";
    case Answer::refused: {
      const std::string cookies = set(env.xauthority) ? shown(env.xauthority) + " (XAUTHORITY)" : "~/.Xauthority";
      return display + " refused the connection (\"" + tools::printable(f.x11_reason) + "\"): " + cookies +
             " holds no cookie of it; run the show as the desktop's own user (not through sudo), or with XAUTHORITY "
             "naming the desktop's cookie file";
    }
    case Answer::silent: return display + " " + silent_for() + ": its server is stopped or hung";
    // The display answered, so it is at fault only if SDL started no driver or started this one;
    // with driver "wayland" the failure belongs to wayland_part.
    case Answer::answered: return f.driver.empty() || f.driver == "x11" ? no_window_there(display, f) : "";
    case Answer::not_tried:
    case Answer::no_seat: break;
  }
  return "";
}

// The same for the Wayland display. One that is not there is worth a word only where
// WAYLAND_DISPLAY names it.
std::string wayland_part(const Findings& f, const DisplayEnv& env) {
  // Without a name the message speaks of wayland-0, the name Wayland clients try by default.
  const bool named = set(env.wayland_display);
  const std::string display =
      "the Wayland display " + (named ? shown(env.wayland_display) + " (WAYLAND_DISPLAY)" : std::string("wayland-0"));
  switch (f.wayland) {
    case Answer::nothing:
      return named ? "no Wayland compositor answers at " + display + ": run the show in the session that has it" : "";
    case Answer::no_seat: return display + " has no input seat (a headless compositor): no window can take keys there";
    case Answer::silent: return display + " " + silent_for() + ": its compositor is stopped or hung";
    case Answer::answered: return f.driver.empty() || f.driver == "wayland" ? no_window_there(display, f) : "";
    case Answer::not_tried:
    case Answer::refused: break;
  }
  return "";
}

}  // namespace

// The pointers are getenv's own: null where unset, and not to be relied on after the environment
// is changed.
DisplayEnv display_env() {
  return {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"),
          std::getenv("XAUTHORITY")};
}

std::string findings_line(const Findings& f, const DisplayEnv& env) {
  if (f.opened) {
    std::string where;
    if (f.driver == "x11") {
      where = "the X display " + shown(env.display);
    } else if (f.driver == "wayland") {
      where = "the Wayland display " + (set(env.wayland_display) ? shown(env.wayland_display) : "wayland-0");
    } else {
      return "orbiflux: the show's window opens on SDL's " + tools::printable(f.driver) +
             " driver (SDL_VIDEODRIVER=" + shown(env.sdl_videodriver) + ")";
    }
    return "orbiflux: " + where + " answers: the show's window opens there";
  }
  std::vector<std::string> parts;
  // part is a copy because the elements of a braced list are const; that copy can then be moved
  // from.
  for (std::string part : {x11_part(f, env), wayland_part(f, env)}) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  // An empty driver means none started, so the user's own choice of driver is reported beside any
  // display's fault.
  if (set(env.sdl_videodriver) && f.driver.empty()) {
    parts.push_back("SDL could not start a video driver that SDL_VIDEODRIVER names (" + shown(env.sdl_videodriver) +
                    "): " + tools::printable(f.sdl_error));
  }
  // Reached with no parts only if nothing above explained the failure, so the line never ends
  // without a reason.
  if (parts.empty() && !set(env.display) && !set(env.wayland_display)) {
    parts.emplace_back("neither DISPLAY nor WAYLAND_DISPLAY is set, nor is a Wayland compositor at wayland-0; run the "
                       "show in a desktop session");
  } else if (parts.empty()) {
    parts.push_back("SDL found no display to open a window on" +
                    (f.sdl_error.empty() ? std::string() : ": " + tools::printable(f.sdl_error)));
  }
  std::string line = "orbiflux: no window can open here: ";
  for (std::size_t i = 0; i < parts.size(); ++i) line.append(i > 0 ? "; " : "").append(parts[i]);
  return line;
}

}  // namespace device::window
