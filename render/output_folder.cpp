#include "render/output_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/keep_owner.h"
#include "render/put_in_place.h"
#include "common/temp_beside.h"
#include "render/write_failure.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBufferBytes = std::size_t{64} << 10;

// Every file must be on disk before the folder takes its name. Linux syncs the folder's
// whole file system in one call, reporting any file's failed write; syncing each file as
// it is written would cost a journal commit apiece, half again the time of a long run.
#if defined(__linux__)
constexpr bool kSyncWhole = true;
#else
constexpr bool kSyncWhole = false;
#endif
constexpr char kMarkerText[] =
    "This folder was made by orbiflux-render --frames, which replaces it whole when it writes here again.\n";

// What a folder holds: each name, and whether it is a regular file (not a link). A
// folder that cannot be read sets ec.
struct Entry {
  std::string name;
  bool regular;
};
std::vector<Entry> entries_of(const fs::path& folder, std::error_code& ec) {
  std::vector<Entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    entries.push_back({it->path().filename().string(), it->symlink_status(type_ec).type() == fs::file_type::regular});
  }
  return entries;
}

// Removes a folder this tool made: the marker and the files ours accepts, then the
// folder, which anything else keeps in place. Not remove_all: a file someone else put
// there is not this tool's to delete.
void remove_folder(const fs::path& folder, const OutputFolder::NameCheck& ours) {
  std::error_code ec;
  for (const Entry& entry : entries_of(folder, ec)) {
    if (entry.regular && (entry.name == OutputFolder::kMarker || ours(entry.name))) fs::remove(folder / entry.name, ec);
  }
  fs::remove(folder, ec);
}

}  // namespace

bool OutputFolder::move_files(const std::string& from, const std::string& to) const {
  std::error_code ec;
  for (const Entry& entry : entries_of(from, ec)) {
    if (!entry.regular || (entry.name != kMarker && !ours_(entry.name))) continue;
    if (std::rename((fs::path(from) / entry.name).c_str(), (fs::path(to) / entry.name).c_str()) != 0) return false;
  }
  if (ec) errno = ec.value();
  return !ec;
}

OutputFolder::~OutputFolder() { discard(); }

bool OutputFolder::fail(const std::string& what, int err) {
  error_ = cannot_write(target_.name, what, err);
  return false;
}

std::string OutputFolder::not_ours(const std::string& path) const {
  bool marked = false;
  bool files = false;
  std::error_code ec;
  for (const Entry& entry : entries_of(path, ec)) {
    if (entry.regular && entry.name == kMarker) {
      marked = true;
    } else if (entry.regular && ours_(entry.name)) {
      files = true;
    } else {
      return "it holds " + entry.name + ", which orbiflux-render did not make; give a new or empty folder";
    }
  }
  if (ec) return "cannot read the folder: " + ec.message();
  if (files && !marked) {
    return std::string("orbiflux-render did not make it (it has no ") + kMarker + "); give a new or empty folder";
  }
  return {};
}

bool OutputFolder::open(const OutputTarget& target, const NameCheck& ours, const volatile std::sig_atomic_t* stop) {
  discard();
  error_.clear();
  target_ = target;
  ours_ = ours;
  stop_ = stop;
  if (target.id) {
    const std::string why = not_ours(target.path);
    if (!why.empty()) return fail(why, 0);
  }
  temp_ = create_folder_beside(target.path, kTempTag, folder_fd_);
  if (temp_.empty()) return fail("cannot create a folder beside it", errno);
  crash_guard_.watch(temp_, CrashGuard::Kind::folder);
  if (const std::optional<FileId> id = id_of_descriptor(folder_fd_)) id_ = *id;
  warning_ = keep_owner(folder_fd_, target);
  // The folder is made private; it gets the bits the old one had, or a new one's.
  if (fchmod(folder_fd_, target.id ? target.mode : bits_under_umask(0777)) != 0) return fail("", errno);
  return add(kMarker, [](FdWriter& out, std::string& /*error*/) { return out.write(kMarkerText, sizeof kMarkerText - 1); });
}

bool OutputFolder::add(const std::string& name, const Write& write) {
  if (folder_fd_ < 0) return fail("nothing was opened", 0);
  const int fd = openat(folder_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail("cannot create " + name, errno);
  written_.push_back(name);
  std::string why;
  bool ok = true;
  {
    FdWriter out(fd, stop_, kFileBufferBytes);
    ok = write(out, why) && out.flush();
    if (!ok && out.error() != 0) why = std::strerror(out.error());
  }
  int err = 0;
  if (ok && !kSyncWhole && fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && ok && err == 0 && errno != EINTR) err = errno;
  if (!ok) return fail(name + ": " + why, 0);
  if (err != 0) return fail(name, err);
  return true;
}

bool OutputFolder::finish() {
  if (folder_fd_ < 0) return fail("nothing was opened", 0);
  if (fsync(folder_fd_) != 0) return fail("", errno);
#if defined(__linux__)
  if (syncfs(folder_fd_) != 0) return fail("", errno);
#endif
  return true;
}

bool OutputFolder::resume(const JournalEntry& entry, const NameCheck& ours) {
  discard();
  error_.clear();
  target_ = OutputTarget{};
  target_.kind = OutputTarget::Kind::folder;
  target_.name = target_.path = entry.path;
  ours_ = ours;
  temp_ = entry.ready;
  aside_ = entry.aside;
  id_ = entry.id;
  const std::optional<FileId> at_name = id_at(entry.path);
  const std::optional<FileId> moved = aside_.empty() ? std::nullopt : id_at(set_aside());
  if (at_name == entry.id) {
    if (id_at(temp_)) {
      moved_ = Moved::exchanged;
      old_ = temp_;
    } else if (moved) {
      moved_ = Moved::aside;
      old_ = set_aside();
    } else {
      moved_ = entry.old ? Moved::replaced : Moved::new_name;
    }
    return true;
  }
  // Still ready, with the old folder at its name, or moved aside already.
  if (id_at(temp_) == entry.id && (at_name == entry.old || (!at_name && moved && moved == entry.old))) return true;
  if (moved) remove_folder(set_aside(), ours_);
  return false;
}

bool OutputFolder::prepare_commit(std::vector<JournalEntry>& entries) {
  const std::optional<FileId> old = id_at(target_.path);
  // Where the old folder goes if it cannot be exchanged: made now, for the journal to name.
  if (old && aside_.empty()) {
    if (!make_aside()) return fail("cannot create a folder beside it", errno);
    aside_guard_.watch(aside_, CrashGuard::Kind::folder);
  }
  entries.push_back({.folder = true, .path = target_.path, .ready = temp_, .aside = aside_, .id = id_, .old = old});
  return true;
}

// From here on the journal names the folder, the one made for the old one and what it
// replaces: a crash leaves them for the next run to settle as the journal says.
void OutputFolder::journaled() {
  crash_guard_.forget();
  aside_guard_.forget();
}

// The folder for the old one is locked as it is made, as a temporary is: until the
// journal names it, a killed run's is known by its lock taken by the next run's clean-up.
bool OutputFolder::make_aside() {
  int fd = -1;
  aside_ = create_folder_beside(target_.path, kAsideTag, fd);
  if (aside_.empty()) return false;
  aside_lock_.hold(fd);
  return true;
}

std::string OutputFolder::set_aside() const { return (fs::path(aside_) / fs::path(target_.path).filename()).string(); }

bool OutputFolder::commit() {
  if (moved_ != Moved::no) return true;  // put there already
  old_lock_.take(target_.path);
  switch (put_in_place(temp_, target_.path)) {
    case Placed::new_name:
      moved_ = Moved::new_name;
      return true;
    case Placed::replaced:
      moved_ = Moved::replaced;
      return true;
    case Placed::exchanged: {
      moved_ = Moved::exchanged;
      old_ = temp_;
      // The folder was checked before the run; it may have changed since.
      const std::string why = not_ours(old_);
      if (why.empty()) return true;
      undo();
      return fail("it changed while the frames were written: " + why, 0);
    }
    case Placed::failed:
      // No exchange here, or not of this folder: an overlay file system says EXDEV for a
      // folder in its lower layer.
      if (errno == ENOTEMPTY || errno == EEXIST || errno == EXDEV) return move_aside();
      return fail("cannot rename the finished folder into place", errno);
  }
  return false;
}

// Where names cannot be exchanged, the old folder moves aside into a folder of its own,
// and the new one takes its name.
bool OutputFolder::move_aside() {
  if (aside_.empty() && !make_aside()) return fail("cannot create a folder beside it", errno);
  const std::string old = set_aside();
  // Files moved aside already: a commit taken up from a journal goes on with them.
  if (id_at(old)) return move_files_aside();
  if (std::rename(target_.path.c_str(), old.c_str()) != 0) {
    if (errno == EXDEV) return move_files_aside();
    return fail("cannot move the old folder aside", errno);
  }
  const std::string why = not_ours(old);
  if (!why.empty() || std::rename(temp_.c_str(), target_.path.c_str()) != 0) {
    const int err = errno;
    std::rename(old.c_str(), target_.path.c_str());
    return why.empty() ? fail("cannot rename the finished folder into place", err)
                       : fail("it changed while the frames were written: " + why, 0);
  }
  moved_ = Moved::aside;
  old_ = old;
  return true;
}

// A folder that cannot be renamed at all (one in an overlay file system's lower layer)
// has its files moved aside instead, each a rename of its own, into a folder of the same
// name, bits and owner; then the new folder is renamed over the emptied one. The folder
// aside stands for the old one from then on, as if the old one had been moved.
bool OutputFolder::move_files_aside() {
  const std::string old = set_aside();
  const std::string why = not_ours(target_.path);
  if (!why.empty()) return fail("it changed while the frames were written: " + why, 0);
  if (mkdir(old.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create a folder beside it", errno);
  const int fd = ::open(old.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    keep_owner(fd, target_);
    fchmod(fd, target_.mode);
    ::close(fd);
  }
  if (!move_files(target_.path, old) || std::rename(temp_.c_str(), target_.path.c_str()) != 0) {
    const int err = errno;
    move_files(old, target_.path);
    rmdir(old.c_str());
    return fail("cannot rename the finished folder into place", err);
  }
  moved_ = Moved::aside;
  old_ = old;
  return true;
}

void OutputFolder::undo() {
  // Only this run's folder is taken back: another run's put there since stays, and what
  // this one had set aside is removed then, as that run would have removed it.
  switch (moved_) {
    case Moved::exchanged:
      if (!take_back(temp_, target_.path, Placed::exchanged, id_)) remove_folder(temp_, ours_);
      break;
    case Moved::aside:
      if (take_back(temp_, target_.path, Placed::new_name, id_)) {
        std::rename(old_.c_str(), target_.path.c_str());
      } else {
        remove_folder(old_, ours_);
      }
      break;
    case Moved::new_name:
      take_back(temp_, target_.path, Placed::new_name, id_);
      break;
    case Moved::no: {
      // Taken up from a journal, the old folder may be aside already, or part of its files.
      const std::string old = set_aside();
      if (aside_.empty() || !id_at(old)) return;
      if (!id_at(target_.path)) {
        std::rename(old.c_str(), target_.path.c_str());
      } else if (move_files(old, target_.path)) {
        rmdir(old.c_str());
      }
      return;
    }
    case Moved::replaced:  // nothing to put back
      return;
  }
  moved_ = Moved::no;
  old_.clear();
}

void OutputFolder::settle() {
  if (moved_ == Moved::no) return;
  if (!old_.empty()) remove_folder(old_, ours_);
  if (!aside_.empty()) rmdir(aside_.c_str());
  aside_.clear();
  old_.clear();
  temp_.clear();
  written_.clear();
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  crash_guard_.forget();
  aside_guard_.forget();
  old_lock_.release();
}

void OutputFolder::discard() {
  if (moved_ == Moved::no && !temp_.empty()) {
    // Without a descriptor it was taken up from a journal: it holds no file of this run.
    if (folder_fd_ >= 0) {
      for (const std::string& name : written_) unlinkat(folder_fd_, name.c_str(), 0);
    } else {
      remove_folder(temp_, ours_);
    }
    rmdir(temp_.c_str());
  }
  if (!aside_.empty()) rmdir(aside_.c_str());
  aside_.clear();
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  temp_.clear();
  written_.clear();
  moved_ = Moved::no;
  crash_guard_.forget();
  aside_guard_.forget();
  old_lock_.release();
}

}  // namespace tools
