/*
 * Appending trims the front of one string, so the last line is found by scanning back from its
 * end.
 */
#include "render/message_tail.h"


namespace tools {

void MessageTail::append(const char* data, std::size_t size) {
  if (size >= capacity_) {
    text_.assign(data + (size - capacity_), capacity_);
    return;
  }
  const std::size_t total = text_.size() + size;
  // With capacity 10, 8 bytes kept and 5 arriving, the oldest 3 go first.
  if (total > capacity_) text_.erase(0, total - capacity_);
  text_.append(data, size);
}

std::string MessageTail::last_line() const {
  std::size_t end = text_.size();
  while (end > 0 && (text_[end - 1] == '\n' || text_[end - 1] == '\r' || text_[end - 1] == ' ' ||
                     text_[end - 1] == '\t')) {
    --end;
  }
  if (end == 0) return {};
  // The byte at end - 1 is not blank, so a break found here precedes the line.
  const std::size_t begin = text_.find_last_of("\r\n", end - 1);
  const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
  return text_.substr(from, end - from);
}

}  // namespace tools
