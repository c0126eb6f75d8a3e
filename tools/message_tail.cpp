/*
 * Keeps at most the newest capacity_ bytes of appended text and returns its last non-blank line
 * with control bytes escaped.
 */
#include "message_tail.h"

#include <cstdio>

namespace tools {

void MessageTail::append(const char* data, std::size_t size) {
  if (size >= capacity_) {
    text_.assign(data + (size - capacity_), capacity_);
    return;
  }
  const std::size_t total = text_.size() + size;
  // With capacity_ 10, 8 bytes held and 5 arriving, the oldest 3 go.
  if (total > capacity_) text_.erase(0, total - capacity_);
  text_.append(data, size);
}

std::string MessageTail::last_line() const {
  std::size_t end = text_.size();
  while (end > 0 && (text_[end - 1] == '\n' || text_[end - 1] == '\r' || text_[end - 1] == ' ' ||
                     text_[end - 1] == '\t')) {
    --end;
  }
  // Blank text must stop here: end - 1 below would wrap around.
  if (end == 0) return {};
  const std::size_t begin = text_.find_last_of("\r\n", end - 1);
  const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
  std::string line;
  line.reserve(end - from);
  for (std::size_t i = from; i < end; ++i) {
    // Unsigned, so bytes from 0x80 up, as in UTF-8, don't compare as negative and pass unescaped.
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

}  // namespace tools
