#pragma once
#include <cstddef>
#include <string>

namespace tools {

// The end of a stream of messages, however long it runs: only the last capacity bytes
// are kept, which hold the last line, the one that says why a program failed.
class MessageTail {
 public:
  explicit MessageTail(std::size_t capacity_bytes = 8192) : capacity_(capacity_bytes) {}

  void append(const char* data, std::size_t size);
  // The last line that is not blank, without its line break ('\r' ends a line too, as
  // in progress output), as it came: whoever prints it makes it printable. A line longer
  // than the capacity keeps its end.
  std::string last_line() const;
  // The bytes kept: never more than the capacity once append() returns.
  std::size_t kept_bytes() const { return text_.size(); }

 private:
  std::size_t capacity_;
  std::string text_;
};

}  // namespace tools
