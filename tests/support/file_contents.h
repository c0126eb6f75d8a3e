#pragma once
// A whole file read into a string, byte for byte, for the tests that compare what our
// programs wrote; header-only, so that the Windows build's tests have it too.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Every byte of the file; empty where it is missing or cannot be read.
inline std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
