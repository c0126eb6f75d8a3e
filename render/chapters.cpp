/*
 * Maps the show's chapters onto a clip's frames, dropping those without a frame of their own, and
 * prints the result as text.
 */
#include "render/chapters.h"

namespace tools {
namespace {

// The clip time of frame k in milliseconds, rounded down.
std::int64_t frame_ms(const showtime::FrameClock& clock, std::int64_t k) { return k * 1000 / clock.fps; }

}  // namespace

std::vector<ClipChapter> clip_chapters(std::span<const device::Chapter> show, const showtime::FrameClock& clock,
                                       std::int64_t frames) {
  std::vector<ClipChapter> chapters;
  for (std::size_t i = 0; i < show.size(); ++i) {
    const std::int64_t first = clock.first_at_or_after(show[i].start_ms);
    const std::int64_t next = i + 1 < show.size() ? clock.first_at_or_after(show[i + 1].start_ms) : frames;
    // At 10 frames a second, chapters starting at 120 and 150 ms both map to frame 2, at 200 ms,
    // so the earlier is dropped.
    if (first >= frames || first >= next) continue;
    if (!chapters.empty()) chapters.back().end_ms = frame_ms(clock, first);
    // The end is provisional: the next chapter kept pulls it back to its own start.
    chapters.push_back({{show[i].name, frame_ms(clock, first)}, frame_ms(clock, frames)});
  }
  return chapters;
}

std::string chapter_lines(std::span<const ClipChapter> chapters) {
  std::string text;
  for (const ClipChapter& c : chapters) text.append(std::to_string(c.start_ms)).append("\t").append(c.name).append("\n");
  return text;
}

}  // namespace tools
