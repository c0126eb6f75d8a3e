#include "player/play.h"

#include <memory>
#include <string>
#include <utility>

#include "device/tool_controls.h"
#include "device/display.h"
#include "player/from_display.h"
#include "device/graphics.h"
#include "ORBIFLUX/orbiflux.h"
#include "player/player.h"
#include "showtime/show_map.h"
#include "cli/show_options.h"
#include "device/viewer_display.h"

namespace player {
namespace {

int refuse(std::string message) {
  return show_options::answer(show_options::refusal(std::move(message)));
}

}  // namespace

int play(const Request& request) {
  const ShowMap map = ShowMap::of_show();
  if (request.from_ms > map.length_ms()) {
    const std::string end = std::to_string(map.length_ms());
    return refuse("--from " + std::to_string(request.from_ms) + " is past the end of the show at " + end +
                  " ms; give 0 to " + end);
  }
  std::unique_ptr<device::Display> display = device::make_platform_display();
  if (!request.controls) {
    // Any display can start anywhere: the same show, its waits up to there unseen.
    device::install_display(std::make_unique<FromDisplay>(std::move(display), request.from_ms));
    run_show();
    return 0;
  }
  auto* const viewer = dynamic_cast<device::ViewerDisplay*>(display.get());
  if (viewer == nullptr) {
    return refuse("--player is not available in this build: its display cannot take the player's controls; "
                  "--from MS alone still starts the show anywhere");
  }
  const SteadyClock clock;
  Player(*viewer, clock, map, request.from_ms).run();
  return 0;
}

}  // namespace player
