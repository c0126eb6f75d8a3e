#pragma once
#include <string_view>

namespace device {

// Writes line and a line break to standard error and ends the process with this status
// at once, without exit handlers: for a display that is gone or does not answer, where
// any clean-up would only wait on it.
[[noreturn]] void quit_at_once(std::string_view line, int status);

}  // namespace device
