/*
 * Checks where the show is to start, then runs it in one of two ways on one platform display.
 * Without controls, a wrapping display is installed and the ordinary run follows; with them, a
 * Player steers the run.
 */
#include "player/play.h"

#include <memory>
#include <string>
#include <utility>

#include "device/tool_controls.h"
#include "device/display.h"
#include "player/from_display.h"
#include "ORBIFLUX/orbiflux.h"
#include "player/player.h"
#include "showtime/show_map.h"
#include "device/viewer_display.h"

namespace player {

std::string play(const Start& start) {
  const showtime::ShowMap map = showtime::ShowMap::of_show();
  // A start equal to the length passes: in a show of 9000 ms, 9000 plays and 9001 is refused.
  if (start.from_ms > map.length_ms()) {
    const std::string end = std::to_string(map.length_ms());
    return "--from " + std::to_string(start.from_ms) + " is past the end of the show at " + end + " ms; give 0 to " +
           end;
  }
  std::unique_ptr<device::Display> display = device::make_platform_display();
  if (!start.controls) {
    // Any display can start anywhere: the same show, its waits up to there unseen.
    device::install_display(std::make_unique<FromDisplay>(std::move(display), start.from_ms));
    run_show();
    return {};
  }
  // The pointer only borrows: display keeps ownership and has to outlive the Player's run.
  auto* const viewer = dynamic_cast<device::ViewerDisplay*>(display.get());
  if (viewer == nullptr) {
    return "--player is not available in this build: its display cannot take the player's controls; "
           "--from MS alone still starts the show anywhere";
  }
  const SteadyWallClock clock;
  Player(*viewer, clock, map, start.from_ms).run();
  return {};
}

}  // namespace player
