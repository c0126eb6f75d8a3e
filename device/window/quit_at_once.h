#pragma once
#include <string_view>

namespace device {

// Writes line and a line break to the console's standard error (also while a
// QuietStderr holds it; nothing for an empty line) and ends the process with this status
// at once, without exit handlers: for a display that is gone or does not answer, where
// any clean-up would only wait on it.
[[noreturn]] void quit_at_once(std::string_view line, int status);

}  // namespace device
