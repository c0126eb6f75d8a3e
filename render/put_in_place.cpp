#include "render/put_in_place.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace tools {
namespace {

#if defined(__linux__) && defined(RENAME_EXCHANGE)
bool exchange(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}
bool rename_new(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}
#else
bool exchange(const std::string& /*a*/, const std::string& /*b*/) {
  errno = ENOSYS;
  return false;
}
bool rename_new(const std::string& /*from*/, const std::string& /*to*/) {
  errno = ENOSYS;
  return false;
}
#endif

// The file system cannot exchange or refuse to replace (an older kernel, some network
// and FUSE file systems). ENOTSUP is EOPNOTSUPP on Linux, where these renames exist.
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

}  // namespace

Placed put_in_place(const std::string& ready, const std::string& path) {
  // A name that appears or goes between two attempts (another run putting its own
  // output there) is tried again a few times.
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (exchange(ready, path)) return Placed::exchanged;
    if (unsupported(errno)) break;
    if (errno != ENOENT) return Placed::failed;
    if (rename_new(ready, path)) return Placed::new_name;
    if (unsupported(errno)) break;
    if (errno != EEXIST) return Placed::failed;
  }
  // Without those renames, whether anything is at the name is looked at first, so that a
  // run that fails later can take a new name back; an output that another run puts there
  // in between is replaced.
  struct stat st {};
  const bool taken = lstat(path.c_str(), &st) == 0 || errno != ENOENT;
  if (std::rename(ready.c_str(), path.c_str()) != 0) return Placed::failed;
  return taken ? Placed::replaced : Placed::new_name;
}

bool take_back(const std::string& ready, const std::string& path, Placed placed, const FileId& ours) {
  // What is at path is moved first and looked at after: looked at first, it could be
  // replaced before the move.
  if (placed == Placed::exchanged) {
    if (!exchange(ready, path)) return false;
    if (id_at(ready) == ours) return true;
    exchange(ready, path);
    return false;
  }
  if (placed != Placed::new_name) return false;  // replaced: what was there is gone
  const auto move = [](const std::string& from, const std::string& to) {
    return rename_new(from, to) || (unsupported(errno) && std::rename(from.c_str(), to.c_str()) == 0);
  };
  if (!move(path, ready)) return false;
  if (id_at(ready) == ours) return true;
  move(ready, path);
  return false;
}

}  // namespace tools
