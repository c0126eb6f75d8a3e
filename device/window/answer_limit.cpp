/*
 * Words the report of a display that went silent, giving the wait in seconds straight from
 * kAnswerLimit.
 */
#include "device/window/answer_limit.h"

namespace device::window {

std::string silent_display_line(std::string_view display) {
  return "orbiflux: " + std::string(display) + " stopped answering (nothing from it for " +
         std::to_string(kAnswerLimit.count()) + " s): its server or window manager is stopped or hung";
}

}  // namespace device::window
