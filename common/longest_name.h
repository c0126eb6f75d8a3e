#pragma once
// The one thing the names of temporaries (temp_name.cpp) need to ask the system.
#include <cstddef>
#include <filesystem>

namespace tools {

// The longest file name, in bytes, that the file system of folder takes.
std::size_t longest_name(const std::filesystem::path& folder);

}  // namespace tools
