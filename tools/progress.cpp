/*
 * Draws a progress line over itself on a terminal. update limits how often that happens and passes
 * the elapsed time to line, which composes the text; shown_ tells clear whether there is anything
 * to erase.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <unistd.h>

namespace tools {
namespace {

std::string seconds(std::int64_t ms) {
  char text[32];
  // Tenths are cut, not rounded: 12999 ms gives "12.9 s".
  std::snprintf(text, sizeof text, "%lld.%01lld s", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000 / 100));
  return text;
}

}  // namespace

// A null out_ switches all drawing off. Requiring a positive total also keeps line from dividing
// by zero when update calls it.
Progress::Progress(std::FILE* out, std::int64_t total_ms)
    : out_(isatty(fileno(out)) != 0 && total_ms > 0 ? out : nullptr), total_ms_(total_ms) {}

std::string Progress::line(std::int64_t reached_ms, std::int64_t total_ms, double elapsed_s) {
  constexpr int kWidth = 30;
  reached_ms = std::clamp<std::int64_t>(reached_ms, 0, total_ms);
  // 45000 of 60000 ms fills 22 of the 30 cells.
  const auto filled = static_cast<int>(reached_ms * kWidth / total_ms);
  std::string bar(1, '[');
  bar.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(kWidth - filled), '.');
  bar += "] ";
  bar += seconds(reached_ms) + " of " + seconds(total_ms) + " show time, ";
  // The pace needs a little of the run behind it before it says anything useful.
  if (reached_ms == 0 || elapsed_s < 0.3) return bar + "--:-- left";
  // Assumes the rest runs at the average pace so far: 45000 of 60000 ms reached in 10 s leaves
  // 3.33 s, shown as "0:03 left".
  const double left_s = elapsed_s * static_cast<double>(total_ms - reached_ms) / static_cast<double>(reached_ms);
  const long long left = std::llround(left_s);
  char tail[32];
  std::snprintf(tail, sizeof tail, "%lld:%02lld left", left / 60, left % 60);
  return bar + tail;
}

void Progress::update(std::int64_t reached_ms) {
  if (out_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + std::chrono::milliseconds(100);
  const double elapsed_s = std::chrono::duration<double>(now - start_).count();
  // Erase to the end of the line, so a shorter line leaves nothing of a longer one.
  std::fprintf(out_, "\r%s\033[K", line(reached_ms, total_ms_, elapsed_s).c_str());
  std::fflush(out_);
  shown_ = true;
}

void Progress::clear() {
  if (out_ == nullptr || !shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace tools
