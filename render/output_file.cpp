#include "render/output_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/keep_owner.h"
#include "common/temp_beside.h"
#include "common/unnamed_file.h"
#include "render/write_failure.h"

namespace tools {
namespace {

using Kind = OutputTarget::Kind;

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what, int err) {
  error_ = cannot_write(target_.name, what, err);
  return false;
}

bool OutputFile::open(const OutputTarget& target, const volatile std::sig_atomic_t* stop, Writer writer) {
  discard();
  target_ = target;
  error_.clear();
  switch (target.kind) {
    case Kind::standard_output:
      fd_ = STDOUT_FILENO;
      write_path_ = target.path;
      break;
    case Kind::in_place:
      fd_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) return fail("", errno);
      owns_fd_ = true;
      write_path_ = target.path;
      break;
    case Kind::file:
      if (!open_beside(writer)) return false;
      // Unnamed or not, the file keeps its identity when it is named and renamed.
      if (const std::optional<FileId> id = id_of_descriptor(fd_)) id_ = *id;
      warning_ = keep_owner(fd_, target);
      // It gets the bits the file had, or a new file's.
      if (fchmod(fd_, target.id ? target.mode : bits_under_umask(0666)) != 0) return fail("", errno);
      break;
    case Kind::folder:
      return fail("it is a folder", 0);
  }
  writer_.emplace(fd_, stop);
  return true;
}

bool OutputFile::open_beside(Writer writer) {
  const std::filesystem::path path(target_.path);
  const std::string folder = path.parent_path().string();
  // Another program opens the file by its name; this one needs none until the end.
  if (writer == Writer::this_program) {
    fd_ = open_unnamed(folder);
    owns_fd_ = fd_ >= 0;
    if (owns_fd_) return true;
    if (!unnamed_unsupported(errno)) return fail("cannot create a file in " + folder, errno);
  }
  temp_ = create_file_beside(path, kTempTag, fd_);
  if (temp_.empty()) return fail("cannot create a file in " + folder, errno);
  owns_fd_ = true;
  crash_guard_.watch(temp_, CrashGuard::Kind::file);
  write_path_ = temp_;
  if (writer == Writer::another_program) reach_through_this_process();
  return true;
}

// The other program (ffmpeg) reaches the file through this process's descriptor of its
// folder, /proc/PID/fd/N/NAME. A program left running when this one is killed (ffmpeg
// goes on until its input ends) then cannot make the file anew once the next run has
// removed it: the path is gone with this process. Where /proc is not this process's own
// it gets the plain name.
void OutputFile::reach_through_this_process() {
#if defined(O_PATH)
  folder_fd_ = ::open(std::filesystem::path(temp_).parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (folder_fd_ < 0) return;
  const std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folder_fd_);
  struct stat reached {};
  struct stat folder {};
  if (stat(through.c_str(), &reached) == 0 && fstat(folder_fd_, &folder) == 0 && reached.st_dev == folder.st_dev &&
      reached.st_ino == folder.st_ino) {
    write_path_ = through + "/" + std::filesystem::path(temp_).filename().string();
  }
}

bool OutputFile::is_terminal() const { return fd_ >= 0 && isatty(fd_) != 0; }

void OutputFile::close_file() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
}

bool OutputFile::finish() {
  if (!writer_) return fail("nothing was opened", 0);
  if (!writer_->flush()) return fail("", writer_->error());
  if (target_.kind == Kind::file) {
    // Its descriptor stays open to the end: its lock marks the file as a live run's, and
    // an unnamed file is named through it.
    return fsync(fd_) == 0 || fail("", errno);
  }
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
    // An unnamed file is given its hidden name now, locked through its descriptor as
    // any of the tool's temporaries: the journal names only files that are there, and
    // put_in_place can exchange it.
    if (temp_.empty()) {
      temp_ = link_beside(fd_, target_.path, kTempTag);
      if (temp_.empty()) return fail("cannot name the finished file", errno);
      crash_guard_.watch(temp_, CrashGuard::Kind::file);
    }
    entries.push_back({.path = target_.path, .ready = temp_, .id = id_, .old = id_at(target_.path)});
  }
  return true;
}

bool OutputFile::commit() {
  if (target_.kind != Kind::file || placed_) return true;  // written in place, or put there already
  old_lock_.take(target_.path);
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

// From here on the journal names the file and what it replaces: a crash leaves them for
// the next run to settle as the journal says, all or none in place.
void OutputFile::journaled() { crash_guard_.forget(); }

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
  writer_.reset();
  // By the system's call on the name as it is: this runs in the destructor, also while
  // unwinding from std::bad_alloc, where nothing may allocate. The name goes before the
  // lock that keeps other runs from it.
  if (!temp_.empty() && (!placed_ || placed_ == Placed::exchanged)) unlink(temp_.c_str());
  close_file();
  crash_guard_.forget();
  old_lock_.release();
  temp_.clear();
  write_path_.clear();
  placed_.reset();
}

}  // namespace tools
