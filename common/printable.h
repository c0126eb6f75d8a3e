#pragma once
#include <string>
#include <string_view>

namespace tools {

// Text for a one-line message to a terminal, from whatever a user or the file system
// supplied (an argument, a path, a file name): control characters, which would break the
// line or drive the terminal, become escapes such as \n, \t and \x1b, and so do bytes that
// are not UTF-8 and the C1 controls; a backslash becomes \\ so that every escape reads one
// way. Letters of any script pass as they are.
std::string printable(std::string_view text);

}  // namespace tools
