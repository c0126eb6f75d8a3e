#pragma once
#include <csignal>
#include <cstddef>
#include <vector>

namespace tools {

// Writes all size bytes to fd, however many calls that takes. Gives up with EINTR when a
// signal arrives once *stop is set (stop may be null), even in the middle of a write
// that has sent part of its bytes: a reader that stopped reading must not hold the
// program forever. On failure returns false with errno set.
bool write_fully(int fd, const void* data, std::size_t size, const volatile std::sig_atomic_t* stop);

// Bytes to a file descriptor through a large buffer, by write_fully.
class FdWriter {
 public:
  FdWriter(int fd, const volatile std::sig_atomic_t* stop, std::size_t buffer_bytes = std::size_t{1} << 20);
  ~FdWriter() = default;
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  // Returns false with errno set on failure.
  bool write(const void* data, std::size_t size);
  bool flush();

 private:
  int fd_;
  const volatile std::sig_atomic_t* stop_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace tools
