/*
 * Gathers small writes in a buffer and sends them on when it fills; the destructor sends nothing,
 * so the last write() needs a flush() after it.
 */
#include "common/fd_writer.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tools {

bool write_fully(int fd, const void* data, std::size_t size, const volatile std::sig_atomic_t* stop) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    if (stop != nullptr && *stop != 0) {
      errno = EINTR;
      return false;
    }
    const ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      // The retry passes the check of *stop again, which is what ends a blocked write.
      if (errno == EINTR) continue;
      return false;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

FdWriter::FdWriter(int fd, const volatile std::sig_atomic_t* stop, std::size_t buffer_bytes)
    : fd_(fd), stop_(stop), buffer_(buffer_bytes) {}

bool FdWriter::failed() {
  // EIO stands in for an errno of 0, because error_ at 0 means no failure.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  errno = error_;
  return false;
}

bool FdWriter::write(const void* data, std::size_t size) {
  if (error_ != 0) return failed();
  // In a buffer of 8 with 5 used, 3 more bytes fit; 4 more flush it first and are then copied.
  if (used_ + size > buffer_.size()) {
    if (!flush()) return false;
    // What fills the buffer goes out at once, without a copy.
    if (size >= buffer_.size()) return write_fully(fd_, data, size, stop_) || failed();
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return true;
}

bool FdWriter::flush() {
  if (error_ != 0) return failed();
  const bool ok = write_fully(fd_, buffer_.data(), used_, stop_);
  used_ = 0;
  return ok || failed();
}

}  // namespace tools
