#include <string>

#include "device/display.h"
#include "ORBIFLUX/orbiflux.h"
#include "player/play.h"
#include "cli/show_options.h"

int main(int argc, char** argv) {
  const show_options::Request request = show_options::parse(argc, argv);
  if (request.action == show_options::Action::check_display) {
    const device::DisplayCheck check = device::check_display();
    const int status = show_options::print(check.line + "\n");
    return status != 0 ? status : check.opens ? 0 : 1;
  }
  if (request.action != show_options::Action::play) return show_options::answer(request);

  // The window opens as asked, or as it always has: the largest scale that fits.
  device::choose_window(device::WindowChoice{request.scale, request.fullscreen});
  if (request.from_ms || request.player) {
    // Started elsewhere, or steered by the viewer: the same show, through the player.
    const std::string refusal = player::play({request.from_ms.value_or(0), request.player});
    if (!refusal.empty()) return show_options::answer(show_options::refusal(refusal));
  } else {
    run_show();
  }
  jaahyvaiset();
  return 0;
}
