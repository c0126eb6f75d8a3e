#include "video.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "sdl.h"

namespace device::window {
namespace {

// Every Wayland session has a runtime folder. Without one, trying the Wayland driver
// only makes libwayland print an error of its own on the console, beside the show's
// message; so unless the user names a driver, the others are tried without it.
void skip_wayland_without_session() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((asked != nullptr && *asked != '\0') || (runtime != nullptr && *runtime != '\0')) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (name == "wayland") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

}  // namespace

VideoSubsystem::VideoSubsystem() {
  // SDL would turn Ctrl+C and SIGTERM into a quit event that nobody is waiting for;
  // the show wants them to end the program the ordinary way.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL 2.26 asks X11 compositors to leave its windows alone (bypass 1), for games'
  // latency; the show would rather keep the compositor's tear-free presentation. With
  // the hint off SDL asks nothing, and the window asks for compositing itself.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  skip_wayland_without_session();
  ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

VideoSubsystem::~VideoSubsystem() {
  if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* VideoSubsystem::driver() const { return ok_ ? SDL_GetCurrentVideoDriver() : nullptr; }

}  // namespace device::window
