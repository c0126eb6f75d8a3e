#pragma once
#include <string>

#include "render/output_target.h"

namespace tools {

// Gives the new file or folder open on fd, which is to replace what target names, the
// owner and group of what it replaces, as far as this process may (as sed -i does): root
// keeps both; anyone else the group, where they are in it. Call it before setting the
// permission bits, which a change of owner may clear. Returns a warning that says what
// could not be kept, or "" when both were or nothing is replaced.
std::string keep_owner(int fd, const OutputTarget& target);

}  // namespace tools
