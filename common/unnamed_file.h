#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tools {

// Files that have no name while they are written (O_TMPFILE) and are given one only once
// whole: nothing of one is left by a program killed while it writes, by SIGKILL or a
// power cut alike. Where the system has none (an older kernel, a file system without
// them, no /proc to name them through), the caller writes under a hidden name beside
// the file instead (temp_beside.h).

// A new unnamed file in folder, open for writing (close-on-exec) and locked as a
// temporary beside it would be. -1 on failure with errno set; unnamed_unsupported(errno)
// then tells a system that has none from a folder that cannot be written.
int open_unnamed(const std::filesystem::path& folder);
bool unnamed_unsupported(int err);

// Gives the unnamed file open on fd the name path, unless something has it already
// (false, errno EEXIST). False with errno set on failure.
bool link_unnamed(int fd, const std::filesystem::path& path);
// Gives it a hidden name beside path, as temp_beside makes them with tag, and returns
// that name; "" with errno set on failure.
std::string link_beside(int fd, const std::filesystem::path& path, std::string_view tag);

}  // namespace tools
