#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace device::window {

// How long a display server may keep the show waiting, at start-up for its answer to
// the connection and later within any wait, before the show gives up on it. A working
// one answers in a millisecond; five seconds of silence is a server (or, on X11, a
// window manager) that was stopped or hangs.
inline constexpr std::chrono::seconds kAnswerLimit{5};

// The one line for a display that stopped answering, e.g. "the X display :0".
std::string silent_display_line(std::string_view display);

}  // namespace device::window
