// Windows has no files without a name: every caller writes under a hidden name beside
// the file instead (temp_beside.h).
#include <cerrno>

#include "common/unnamed_file.h"

namespace tools {

int open_unnamed(const std::filesystem::path& /*folder*/) {
  errno = EOPNOTSUPP;
  return -1;
}

bool unnamed_unsupported(int err) { return err == EOPNOTSUPP; }

bool link_unnamed(int /*fd*/, const std::filesystem::path& /*path*/) {
  errno = EOPNOTSUPP;
  return false;
}

std::string link_beside(int /*fd*/, const std::filesystem::path& /*path*/, std::string_view /*tag*/) {
  errno = EOPNOTSUPP;
  return {};
}

}  // namespace tools
