#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tools {

// New private entries beside path, in the same folder (so that a rename onto path never
// crosses file systems), named after it and hidden: ".NAME.TAG-XXXXXX" with the X's made
// unique. Each returns "" on failure, with errno set.

// A new empty file, opened for writing (close-on-exec) into fd.
std::string create_file_beside(const std::filesystem::path& path, std::string_view tag, int& fd);
// A new empty folder.
std::string create_folder_beside(const std::filesystem::path& path, std::string_view tag);

// The permission bits a new file or folder asked to have these bits gets under the
// process's umask: what it would get if it were made under its own name.
mode_t bits_under_umask(mode_t requested);

}  // namespace tools
