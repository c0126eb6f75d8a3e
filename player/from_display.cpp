#include "player/from_display.h"

#include <optional>

namespace player {

GraphResult FromDisplay::open() {
  show_.restart();
  show_.seek(from_ms_);
  canvas_ = nullptr;
  return display_->open();
}

bool FromDisplay::delay(const device::Canvas& canvas, int ms) {
  canvas_ = &canvas;
  const std::int64_t end = show_.now_ms() + ms;
  const std::optional<std::int64_t> from = show_.pass(ms);
  if (!from) return true;
  display_->continue_at(*from);
  return display_->delay(canvas, static_cast<int>(end - *from));
}

void FromDisplay::close() {
  // Started at the very end, where no wait holds the start, the last screen still comes
  // on view before the display closes.
  if (show_.seeking() && canvas_ != nullptr) {
    display_->continue_at(show_.now_ms());
    display_->delay(*canvas_, 0);
  }
  display_->close();
}

}  // namespace player
