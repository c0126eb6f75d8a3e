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

// Bytes to a file descriptor through a buffer, by write_fully. The first failure sticks:
// its errno is kept for the message, and every write after it fails at once, so the
// reason reported is the system's own for the write that failed.
class FdWriter {
 public:
  static constexpr std::size_t kDefaultBufferBytes = std::size_t{1} << 20;

  FdWriter(int fd, const volatile std::sig_atomic_t* stop, std::size_t buffer_bytes = kDefaultBufferBytes);
  ~FdWriter() = default;
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  // Returns false with errno set on failure.
  bool write(const void* data, std::size_t size);
  bool flush();
  // The errno of the first failure, 0 while there is none.
  int error() const { return error_; }

 private:
  bool failed();

  int fd_;
  const volatile std::sig_atomic_t* stop_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace tools
