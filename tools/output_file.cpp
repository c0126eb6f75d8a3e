#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what, int err) {
  error_ = "cannot write " + path_ + ": " + what + (err != 0 ? std::string(": ") + std::strerror(err) : "");
  discard();
  return false;
}

bool OutputFile::open(const std::string& path) {
  discard();
  path_ = path;
  error_.clear();
  if (path == "-") {
    is_stdout_ = true;
    stream_ = stdout;
    return true;
  }
  // The temporary file lives in the same folder, so the rename cannot cross devices.
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return fail("it names a folder, not a file", 0);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail("it is a folder", 0);
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as it stands: a
    // rename would replace the device itself.
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) return fail("cannot open it", errno);
    return true;
  }
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return fail("cannot create a file in " + (dir.empty() ? std::string("the current folder") : dir), errno);
  temp_ = name.data();
  // mkstemp makes the file private; give it the permissions an ordinary new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int err = errno;
    ::close(fd);
    return fail("cannot open the temporary file", err);
  }
  return true;
}

bool OutputFile::commit() {
  if (stream_ == nullptr) return fail("nothing was opened", 0);
  if (is_stdout_) {
    const bool ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    stream_ = nullptr;
    is_stdout_ = false;
    if (!ok) {
      error_ = "cannot write to standard output: " + std::string(std::strerror(errno));
      return false;
    }
    return true;
  }
  int err = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) err = errno != 0 ? errno : EIO;
  if (err == 0 && !is_device_ && fsync(fileno(stream_)) != 0 && errno != EINVAL) err = errno;
  if (std::fclose(stream_) != 0 && err == 0) err = errno;
  stream_ = nullptr;
  if (err != 0) return fail("the data could not be written", err);
  if (temp_.empty()) return true;  // written in place
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) return fail("cannot rename the finished file into place", errno);
  temp_.clear();
  return true;
}

void OutputFile::discard() {
  if (stream_ != nullptr && !is_stdout_) std::fclose(stream_);
  stream_ = nullptr;
  is_stdout_ = false;
  is_device_ = false;
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace tools
