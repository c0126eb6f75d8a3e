#pragma once
#include <string>

namespace tools {

// The one line for an output that cannot be written: "cannot write NAME: WHY", or
// "cannot write to standard output: WHY" for "-".
std::string cannot_write(const std::string& name, const std::string& why);

// The same with the system's reason for errno value err: WHY is "WHAT: REASON", REASON
// alone when what is empty, and what alone when err is 0.
std::string cannot_write(const std::string& name, const std::string& what, int err);

}  // namespace tools
