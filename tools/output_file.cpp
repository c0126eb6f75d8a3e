#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

using Kind = OutputTarget::Kind;

// The permission bits a new file gets here.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what, int err) {
  const std::string why = err == 0 ? what : what.empty() ? std::strerror(err) : what + ": " + std::strerror(err);
  error_ = cannot_write(target_.name, why);
  return false;
}

bool OutputFile::open(const OutputTarget& target, const volatile std::sig_atomic_t* stop) {
  discard();
  target_ = target;
  error_.clear();
  switch (target.kind) {
    case Kind::standard_output:
      fd_ = STDOUT_FILENO;
      break;
    case Kind::in_place:
      fd_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) return fail("", errno);
      owns_fd_ = true;
      break;
    case Kind::file: {
      // The temporary file lives in the same folder, so the rename cannot cross devices.
      const std::filesystem::path path(target.path);
      const std::filesystem::path folder = path.parent_path();
      std::string hidden = ".";  // built up in steps: g++ 12 misreads "." + a temporary string
      hidden.append(path.filename().string()).append(".tmp-XXXXXX");
      const std::string pattern = (folder / hidden).string();
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      fd_ = mkostemp(name.data(), O_CLOEXEC);
      if (fd_ < 0) return fail("cannot create a file in " + folder.string(), errno);
      owns_fd_ = true;
      temp_ = name.data();
      // mkostemp makes the file private; it gets the bits the file had, or a new file's.
      if (fchmod(fd_, target.id ? target.mode : new_file_mode()) != 0) return fail("", errno);
      break;
    }
    case Kind::folder:
      return fail("it is a folder", 0);
  }
  writer_.emplace(fd_, stop);
  return true;
}

bool OutputFile::is_terminal() const { return fd_ >= 0 && isatty(fd_) != 0; }

void OutputFile::close_file() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
}

bool OutputFile::finish() {
  if (!writer_) return fail("nothing was opened", 0);
  if (!writer_->flush()) return fail("", writer_->error());
  if (target_.kind == Kind::file && fsync(fd_) != 0) return fail("", errno);
  if (owns_fd_) {
    const int fd = fd_;
    fd_ = -1;
    owns_fd_ = false;
    if (::close(fd) != 0 && errno != EINTR) return fail("", errno);
  }
  return true;
}

bool OutputFile::commit() {
  if (target_.kind != Kind::file) return true;  // written in place
  const Placed placed = put_in_place(temp_, target_.path);
  if (placed == Placed::failed) return fail("cannot rename the finished file into place", errno);
  placed_ = placed;
  struct stat st {};
  if (placed == Placed::exchanged && (lstat(temp_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    // Something else took the file's place while it was written: it goes back.
    undo();
    return fail("it was replaced by something that is not a file while it was written", 0);
  }
  return true;
}

void OutputFile::undo() {
  // A file renamed over the old one (no exchange here) cannot be taken back.
  if (placed_ == Placed::exchanged) {
    exchange_back(temp_, target_.path);
    placed_.reset();
  } else if (placed_ == Placed::new_name) {
    std::rename(target_.path.c_str(), temp_.c_str());
    placed_.reset();
  }
}

void OutputFile::settle() {
  // After an exchange the file that was replaced has the temporary name.
  if (placed_ == Placed::exchanged) unlink(temp_.c_str());
  if (placed_) temp_.clear();
}

void OutputFile::discard() {
  close_file();
  writer_.reset();
  if (!temp_.empty() && (!placed_ || placed_ == Placed::exchanged)) unlink(temp_.c_str());
  temp_.clear();
  placed_.reset();
}

}  // namespace tools
