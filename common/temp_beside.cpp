#include "common/temp_beside.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/longest_name.h"

namespace tools {
namespace {

// Locks an entry just made at name, open on fd. A run that removes killed runs'
// temporaries may have come upon it before it was locked: if that run took the lock
// first it removes the entry, and another name is tried (false, errno EEXIST, fd
// closed); if it comes later it finds the lock taken. What is at the name must still be
// the entry made. A file system that cannot lock at all leaves it unlocked, so never
// taken for stale.
bool held_new(const std::string& name, int& fd) {
  struct stat made {};
  struct stat named {};
  const bool lost_lock = !lock_as_live(fd) && errno == EWOULDBLOCK;
  if (!lost_lock && fstat(fd, &made) == 0 && lstat(name.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
      made.st_ino == named.st_ino) {
    return true;
  }
  ::close(fd);
  fd = -1;
  errno = EEXIST;
  return false;
}

}  // namespace

std::size_t longest_name(const std::filesystem::path& folder) {
  const long most = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

std::string create_file_beside(const std::filesystem::path& path, std::string_view tag, int& fd) {
  return make_beside(path, tag, [&](const std::string& name) {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd >= 0 && held_new(name, fd);
  });
}

std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag, int& fd) {
  fd = -1;
  return make_beside(path, tag, [&](const std::string& name) {
    if (mkdir(name.c_str(), 0700) != 0) return false;
    fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      rmdir(name.c_str());
      errno = err;
      return false;
    }
    return held_new(name, fd);
  });
}

std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag) {
  return make_beside(path, tag, [](const std::string& name) { return mkdir(name.c_str(), 0700) == 0; });
}

bool lock_as_live(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

void HeldLock::take(const std::string& path) {
  release();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  // Opened for reading only, so that opening it does nothing to it.
  if (S_ISDIR(st.st_mode)) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else if (S_ISREG(st.st_mode)) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd_ >= 0 && !lock_as_live(fd_)) release();
}

void HeldLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

mode_t bits_under_umask(mode_t requested) {
  // umask can only be read by setting it; it is set back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return requested & ~mask;
}

}  // namespace tools
