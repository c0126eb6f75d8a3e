#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keep_owner.h"
#include "temp_beside.h"
#include "write_failure.h"

namespace tools {
namespace {

using Kind = OutputTarget::Kind;

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what, int err) {
  error_ = cannot_write(target_.name, what, err);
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
      const std::filesystem::path path(target.path);
      temp_ = create_file_beside(path, "tmp", fd_);
      if (temp_.empty()) return fail("cannot create a file in " + path.parent_path().string(), errno);
      owns_fd_ = true;
      if (const std::optional<FileId> id = id_of_descriptor(fd_)) id_ = *id;
      warning_ = keep_owner(fd_, target);
      // The file is made private; it gets the bits the file had, or a new file's.
      if (fchmod(fd_, target.id ? target.mode : bits_under_umask(0666)) != 0) return fail("", errno);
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

bool OutputFile::resume(const JournalEntry& entry) {
  discard();
  target_ = OutputTarget{};
  target_.name = target_.path = entry.path;
  temp_ = entry.ready;
  id_ = entry.id;
  error_.clear();
  const std::optional<FileId> at_name = id_at(entry.path);
  if (at_name == entry.id) {
    placed_ = id_at(entry.ready) ? Placed::exchanged : entry.old ? Placed::replaced : Placed::new_name;
    return true;
  }
  return at_name == entry.old && id_at(entry.ready) == entry.id;
}

bool OutputFile::prepare_commit(std::vector<JournalEntry>& entries) {
  if (target_.kind == Kind::file) {
    entries.push_back({.path = target_.path, .ready = temp_, .id = id_, .old = id_at(target_.path)});
  }
  return true;
}

bool OutputFile::commit() {
  if (target_.kind != Kind::file || placed_) return true;  // written in place, or put there already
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
  // Only this run's file is taken back: another run's output put there since stays, and
  // what this one had set aside goes with the temporary. A file renamed over the old one
  // (no exchange here) cannot be taken back.
  if (placed_ == Placed::exchanged || placed_ == Placed::new_name) {
    take_back(temp_, target_.path, *placed_, id_);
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
  // By the system's call on the name as it is: this runs in the destructor, also while
  // unwinding from std::bad_alloc, where nothing may allocate.
  if (!temp_.empty() && (!placed_ || placed_ == Placed::exchanged)) unlink(temp_.c_str());
  temp_.clear();
  placed_.reset();
}

}  // namespace tools
