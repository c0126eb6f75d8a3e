#include "common/unnamed_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "common/temp_beside.h"

namespace tools {

int open_unnamed(const std::filesystem::path& folder) {
#if defined(O_TMPFILE)
  // Naming it afterwards goes through /proc (linkat with AT_EMPTY_PATH needs a
  // privilege), so that must be there.
  if (access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // Nothing else can know of it before it is named, so its lock is its own.
  if (fd >= 0) lock_as_live(fd);
  return fd;
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// A kernel older than O_TMPFILE takes it for O_DIRECTORY alone (EISDIR); a file system
// without unnamed files says EOPNOTSUPP; any other reason is the folder's own.
bool unnamed_unsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

bool link_unnamed(int fd, const std::filesystem::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string link_beside(int fd, const std::filesystem::path& path, std::string_view tag) {
  return make_beside(path, tag, [fd](const std::string& name) { return link_unnamed(fd, name); });
}

}  // namespace tools
