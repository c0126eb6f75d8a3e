#include "common/new_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_beside.h"
#include "common/unnamed_file.h"

namespace tools {

// SIGXFSZ ignored while the file is written, so that a file size limit makes the write
// fail with EFBIG instead of ending the program.
struct NewFile::Guard {
  Guard() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &was);
  }
  ~Guard() { sigaction(SIGXFSZ, &was, nullptr); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  struct sigaction was {};
};

NewFile::NewFile(const std::filesystem::path& folder, const std::filesystem::path& first_name) : guard_(std::make_unique<Guard>()) {
  fd_ = open_unnamed(folder);
  if (fd_ >= 0 || !unnamed_unsupported(errno)) return;
  temp_ = create_file_beside(folder / first_name, "part", fd_);
  // A named temporary is made private; the file gets what a new file would.
  if (fd_ >= 0) fchmod(fd_, bits_under_umask(0666));
}

NewFile::~NewFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool NewFile::name(const std::filesystem::path& path) {
  if (temp_.empty()) return link_unnamed(fd_, path);
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp_.clear();
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
  // A hard link never replaces a file either.
  if (link(temp_.c_str(), path.c_str()) != 0) return false;
  unlink(temp_.c_str());
  temp_.clear();
  return true;
}

}  // namespace tools
