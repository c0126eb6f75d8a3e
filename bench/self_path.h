#pragma once
// The path of the running program itself: the timed programs of bench/ run themselves
// again as the program they measure.
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

inline std::string self_path(const char* otherwise) {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string(otherwise);
}

}  // namespace bench
