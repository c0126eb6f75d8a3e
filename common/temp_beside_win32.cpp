// Temporaries beside a target on Windows. Its file systems have no advisory locks that
// outlive a handle as flock's do; the one user on Windows is the screenshot, which a
// killed program may leave as a hidden temporary and nothing else reads, so an entry
// made here counts as live while it exists.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "common/longest_name.h"
#include "common/temp_beside.h"

namespace tools {

// NTFS and FAT32's long names alike: 255 UTF-16 units, and a UTF-8 byte is at most one.
std::size_t longest_name(const std::filesystem::path& /*folder*/) { return 255; }

std::string create_file_beside(const std::filesystem::path& path, std::string_view tag, int& fd) {
  return make_beside(path, tag, [&](const std::string& name) {
    fd = _wopen(std::filesystem::path(name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    return fd >= 0;
  });
}

std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag, int& fd) {
  fd = -1;
  return create_folder_beside(path, tag);
}

std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag) {
  return make_beside(path, tag, [](const std::string& name) { return _wmkdir(std::filesystem::path(name).c_str()) == 0; });
}

bool lock_as_live(int /*fd*/) { return true; }

void HeldLock::take(const std::string& /*path*/) { release(); }
void HeldLock::release() { fd_ = -1; }

// Windows keeps no permission bits for the program to mask.
mode_t bits_under_umask(mode_t requested) { return requested; }

}  // namespace tools
