/*
 * Makes a uniquely named folder and deletes it with its contents on destruction. Only making it
 * throws for a file system error; clearing up and listing take error codes instead and go on with
 * what they have.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view tag) {
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  std::string pattern = (ec ? fs::path("/tmp") : tmp) / ("orbiflux-" + std::string(tag) + "-XXXXXX");
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // A folder a test made read-only keeps its contents until it may be written again.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator opens a subfolder when it is incremented, after the body has made that folder
  // accessible.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    // is_directory follows links, so without the second test a link could change the permissions
    // of a folder outside this one.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  std::string path = path_;
  path.append("/").append(name);
  return path;
}

std::vector<std::string> TempDir::names() const { return names_in(path_); }

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
