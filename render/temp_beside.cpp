#include "temp_beside.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tools {
namespace {

// The template mkostemp and mkdtemp fill in, as a writable, terminated buffer.
std::vector<char> pattern_beside(const std::filesystem::path& path, std::string_view tag) {
  std::string hidden = ".";  // built up in steps: g++ 12 misreads "." + a temporary string
  hidden.append(path.filename().string()).append(".").append(tag).append("-XXXXXX");
  const std::string pattern = (path.parent_path() / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return name;
}

}  // namespace

std::string create_file_beside(const std::filesystem::path& path, std::string_view tag, int& fd) {
  std::vector<char> name = pattern_beside(path, tag);
  fd = mkostemp(name.data(), O_CLOEXEC);
  return fd < 0 ? std::string() : std::string(name.data());
}

std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag) {
  std::vector<char> name = pattern_beside(path, tag);
  return mkdtemp(name.data()) == nullptr ? std::string() : std::string(name.data());
}

mode_t bits_under_umask(mode_t requested) {
  // umask can only be read by setting it; it is set back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return requested & ~mask;
}

}  // namespace tools
