#include "render/stale_temps.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/commit_journal.h"
#include "render/output_file.h"
#include "common/temp_beside.h"

namespace tools {
namespace {

// The names in the folder open on fd; none if it cannot be read.
std::vector<std::string> names_in(int fd) {
  std::vector<std::string> names;
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = own >= 0 ? fdopendir(own) : nullptr;
  if (dir == nullptr) {
    if (own >= 0) ::close(own);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Whether an entry is this user's, and a folder or a regular file as asked.
bool mine(const struct stat& st, bool is_folder) {
  return st.st_uid == geteuid() && (is_folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

bool mine(int folder, const std::string& name, bool is_folder) {
  struct stat st {};
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && mine(st, is_folder);
}

// Opens the entry to lock it, if it is this user's and of the kind its tag says (so no
// device is ever opened): for reading where it can be read, else for writing (a
// temporary takes its output's bits, which may deny reading it); neither changes it.
int open_to_lock(int folder, const std::string& name, bool is_folder) {
  if (!mine(folder, name, is_folder)) return -1;
  if (is_folder) return openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int flags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = openat(folder, name.c_str(), O_RDONLY | flags);
  return fd >= 0 ? fd : openat(folder, name.c_str(), O_WRONLY | flags);
}

// Whether the temporary open on fd is one no live run holds, still this user's and of
// its kind, and still at its name once locked. A file system that cannot lock never
// says so.
bool is_stale(int folder, const std::string& name, int fd, bool is_folder) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && mine(opened, is_folder) && lock_as_live(fd) &&
         fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// A frames folder's temporary goes only if all it holds is this tool's: the marker and
// frames, regular files of this user. Anything else in it keeps it whole.
void remove_frames_folder(int folder, const std::string& name, int fd, const OutputFolder::NameCheck& frame_file) {
  const std::vector<std::string> inside = names_in(fd);
  const bool ours = std::all_of(inside.begin(), inside.end(), [&](const std::string& entry) {
    return (entry == OutputFolder::kMarker || frame_file(entry)) && mine(fd, entry, false);
  });
  if (!ours) return;
  for (const std::string& entry : inside) unlinkat(fd, entry.c_str(), 0);
  unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

void remove_stale_temporaries(const std::string& folder, const OutputFolder::NameCheck& frame_file) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // A file's temporary, a frames folder's, or the folder made for an old frames folder
  // (left empty by a run killed before its journal named it); the tag and the check
  // characters tell them apart.
  enum class Kind { file, frames, aside };
  struct Stale {
    std::string name;
    int fd;
    Kind kind;
  };
  std::vector<Stale> stale;
  for (const std::string& name : names_in(dir)) {
    for (const Kind kind : {Kind::file, Kind::frames, Kind::aside}) {
      const char* const tag = kind == Kind::file     ? OutputFile::kTempTag
                              : kind == Kind::frames ? OutputFolder::kTempTag
                                                     : OutputFolder::kAsideTag;
      if (!is_temp_name(name, tag)) continue;
      const bool is_folder = kind != Kind::file;
      const int fd = open_to_lock(dir, name, is_folder);
      if (fd < 0) continue;
      if (is_stale(dir, name, fd, is_folder)) {
        stale.push_back({name, fd, kind});
      } else {
        ::close(fd);
      }
    }
  }
  // The journals are read with the locks held: a run writes its journal while it holds
  // the locks of all it names, so any journal naming one of these is there by now.
  const std::vector<std::string> journaled = stale.empty() ? std::vector<std::string>{} : CommitJournal::named_in(folder);
  for (const Stale& s : stale) {
    if (std::find(journaled.begin(), journaled.end(), s.name) == journaled.end()) {
      switch (s.kind) {
        case Kind::file:
          unlinkat(dir, s.name.c_str(), 0);
          break;
        case Kind::frames:
          remove_frames_folder(dir, s.name, s.fd, frame_file);
          break;
        case Kind::aside:
          // Only an empty one: whatever it holds was moved there under a journal.
          unlinkat(dir, s.name.c_str(), AT_REMOVEDIR);
          break;
      }
    }
    ::close(s.fd);
  }
  ::close(dir);
}

}  // namespace tools
