// A new file on Windows: written under a hidden name beside the first name it may get,
// then moved to its name, which MoveFileEx without MOVEFILE_REPLACE_EXISTING never takes
// from a file that has it. Windows has no file size signal to guard against.
#include <cerrno>

#include <io.h>

#include "common/new_file.h"
#include "common/temp_beside.h"

#include "device/windows_api.h"

namespace tools {

struct NewFile::Guard {};

NewFile::NewFile(const std::filesystem::path& folder, const std::filesystem::path& first_name) {
  temp_ = create_file_beside(folder / first_name, "part", fd_);
}

NewFile::~NewFile() {
  if (fd_ >= 0) _close(fd_);
  if (!temp_.empty()) DeleteFileW(std::filesystem::path(temp_).c_str());
}

bool NewFile::name(const std::filesystem::path& path) {
  // An open file cannot be moved: it is whole by now, and closed first.
  if (fd_ >= 0 && _close(fd_) != 0) return false;
  fd_ = -1;
  if (MoveFileExW(std::filesystem::path(temp_).c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
    temp_.clear();
    return true;
  }
  const DWORD error = GetLastError();
  errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
          : error == ERROR_ACCESS_DENIED                            ? EACCES
          : error == ERROR_PATH_NOT_FOUND                           ? ENOENT
                                                                     : EIO;
  return false;
}

}  // namespace tools
