#include "output_folder.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

// The names in a folder, without "." and "..". Returns false if it cannot be read.
bool list(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return true;
}

// Removes the files of a folder that ours accepts, then the folder if that emptied it.
void remove_folder(const std::string& folder, const OutputFolder::NameCheck& ours) {
  std::vector<std::string> names;
  list(folder, names);
  const std::string prefix = folder + "/";
  for (const std::string& name : names) {
    if (ours(name)) std::remove((prefix + name).c_str());
  }
  rmdir(folder.c_str());
}

// A new, empty folder beside path, named after it: ".NAME.tag-XXXXXX".
std::string make_temp_folder(const std::string& path, const char* tag) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = dir + "." + base + "." + tag + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return {};
  // mkdtemp makes the folder private; give it the permissions an ordinary new one gets.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(name.data(), 0777 & ~mask);
  return name.data();
}

}  // namespace

OutputFolder::~OutputFolder() { discard(); }

bool OutputFolder::fail(const std::string& what, int err) {
  error_ = "cannot write " + path_ + ": " + what + (err != 0 ? std::string(": ") + std::strerror(err) : "");
  discard();
  return false;
}

bool OutputFolder::open(const std::string& path, const NameCheck& ours) {
  discard();
  error_.clear();
  path_ = path;
  ours_ = ours;
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return fail("it is a file, not a folder", 0);
    std::vector<std::string> names;
    if (!list(path_, names)) return fail("cannot read the folder", errno);
    for (const std::string& name : names) {
      if (!ours(name)) return fail("the folder holds other files (" + name + "); give a new or empty folder", 0);
    }
  }
  temp_ = make_temp_folder(path_, "tmp");
  if (temp_.empty()) return fail("cannot create a folder beside it", errno);
  return true;
}

bool OutputFolder::add(const std::string& name, const std::function<bool(std::FILE*, std::string&)>& write) {
  const std::string file = temp_ + "/" + name;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return fail("cannot create " + name, errno);
  written_.push_back(name);
  std::string why;
  const bool wrote = write(out, why);
  const int err = errno;
  const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
  const bool closed = std::fclose(out) == 0;
  if (!wrote) return fail(name + ": " + why, 0);
  if (!flushed || !closed) return fail("cannot write " + name, err != 0 ? err : EIO);
  return true;
}

bool OutputFolder::commit() {
  if (temp_.empty()) return fail("nothing was opened", 0);
  struct stat st {};
  std::string old;
  if (stat(path_.c_str(), &st) == 0) {
    // A rename replaces an empty folder, so the old one moves into an empty folder of
    // its own first; the new one then takes its name.
    old = make_temp_folder(path_, "old");
    if (old.empty()) return fail("cannot create a folder beside it", errno);
    if (std::rename(path_.c_str(), old.c_str()) != 0) {
      const int err = errno;
      rmdir(old.c_str());
      return fail("cannot move the old folder aside", err);
    }
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    if (!old.empty()) std::rename(old.c_str(), path_.c_str());
    return fail("cannot rename the finished folder into place", err);
  }
  temp_.clear();
  written_.clear();
  if (!old.empty()) remove_folder(old, ours_);
  return true;
}

void OutputFolder::discard() {
  if (temp_.empty()) return;
  for (const std::string& name : written_) std::remove((temp_ + "/" + name).c_str());
  rmdir(temp_.c_str());
  temp_.clear();
  written_.clear();
}

}  // namespace tools
