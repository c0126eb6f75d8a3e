#include "device/window/video.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "device/window/drivers.h"
#include "device/window/sdl.h"

namespace device::window {
namespace {

// SDL tries the drivers named in SDL_VIDEODRIVER, else all it has, but Wayland's.
// False if that leaves none.
bool leave_out_wayland() {
  std::string drivers;
  const auto add = [&](std::string_view name) {
    if (name.empty() || name == "wayland") return;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  };
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != '\0') {
    for_each_driver(asked, add);
  } else {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) add(SDL_GetVideoDriver(i));
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  return !drivers.empty();
}

// Every Wayland session has a runtime folder. Without one, trying the Wayland driver
// only makes libwayland print an error of its own on the console, beside the show's
// message; so unless the user names a driver, the others are tried without it.
bool skip_wayland_without_session() {
  if (user_set("SDL_VIDEODRIVER") || user_set("XDG_RUNTIME_DIR")) return true;
  return leave_out_wayland();
}

}  // namespace

VideoSubsystem::VideoSubsystem(bool without_wayland) {
  // SDL would turn Ctrl+C and SIGTERM into a quit event that nobody is waiting for;
  // the show wants them to end the program the ordinary way.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL 2.26 asks X11 compositors to leave its windows alone (bypass 1), for games'
  // latency; the show would rather keep the compositor's tear-free presentation. With
  // the hint off SDL asks nothing, and the window asks for compositing itself.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (without_wayland ? !leave_out_wayland() : !skip_wayland_without_session()) return;
  ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

VideoSubsystem::~VideoSubsystem() {
  if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* VideoSubsystem::driver() const { return ok_ ? SDL_GetCurrentVideoDriver() : nullptr; }

}  // namespace device::window
