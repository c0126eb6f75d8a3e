#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace tools {

// A new file being written, which appears under its name whole or not at all and never
// replaces a file: unnamed in its folder where the system can (nothing of it is left by
// a program killed while it writes), else under a hidden name beside the first name it
// may get (temp_beside.h). Gone when dropped, unless it has been given its name. While
// it lives, a file size limit reached while writing is a write error to report (EFBIG),
// not the end of the program.
class NewFile {
 public:
  NewFile(const std::filesystem::path& folder, const std::filesystem::path& first_name);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Where to write it; -1 when it could not be made, with errno set.
  int fd() const { return fd_; }

  // Gives it the name path, unless something has it already (false, errno EEXIST) or it
  // cannot be named there (false, errno says why).
  bool name(const std::filesystem::path& path);

 private:
  int fd_ = -1;
  std::string temp_;  // the hidden name, while it has one
  struct Guard;
  std::unique_ptr<Guard> guard_;  // what the platform holds while the file is written
};

}  // namespace tools
