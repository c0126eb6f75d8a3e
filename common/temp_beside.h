#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tools {

// New private entries beside path, in the same folder (so that a rename onto path never
// crosses file systems), named after it and hidden: ".NAME.TAG-XXXXXXXX", six random
// characters and two that check the rest, so that a name is known for one of these
// (is_temp_name), with one tag only, and a name that merely looks like one is not. Where that would be
// longer than the folder's file system allows, NAME is cut to a prefix and a hash of
// the whole, so any name that can be written has a temporary beside it.
//
// A file or folder made here for writing is locked (flock) before anything else can
// take it, and stays so while a descriptor opened then is: a temporary whose lock can be
// taken belongs to no live run. Each returns "" on failure, with errno set.

// A new empty file, opened for reading and writing (close-on-exec) into fd, locked.
std::string create_file_beside(const std::filesystem::path& path, std::string_view tag, int& fd);
// A new empty folder, opened (close-on-exec) into fd, locked.
std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag, int& fd);
// A new empty folder, not held.
std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag);
// An entry made by make under a fresh name beside path: make returns false with errno
// set when it cannot, EEXIST for a name that is taken, and another is tried.
std::string make_beside(const std::filesystem::path& path, std::string_view tag,
                        const std::function<bool(const std::string& name)>& make);

// A name these would give an entry beside path, with fresh random characters: the
// folder's path joined with the hidden name. Nothing is made.
std::string temp_name_beside(const std::filesystem::path& path, std::string_view tag);
// Whether name, without its folder, is one that temp_name_beside gives with tag.
bool is_temp_name(std::string_view name, std::string_view tag);

// Takes the lock that marks a temporary as a live run's, without waiting: false if
// another open descriptor holds it.
bool lock_as_live(int fd);

// A lock taken on what is at a name now, a file or a folder (a link is not followed).
// A commit that exchanges an output with a temporary puts the old output under the
// temporary's name until the commit is settled or undone; locked, it never passes for
// a killed run's temporary meanwhile. Taken where it can be; held until the object goes.
class HeldLock {
 public:
  HeldLock() = default;
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void take(const std::string& path);
  // Holds a descriptor whose lock is taken already (one that create_*_beside opened).
  void hold(int fd) {
    release();
    fd_ = fd;
  }
  void release();

 private:
  int fd_ = -1;
};

// The permission bits a new file or folder asked to have these bits gets under the
// process's umask: what it would get if it were made under its own name.
mode_t bits_under_umask(mode_t requested);

}  // namespace tools
