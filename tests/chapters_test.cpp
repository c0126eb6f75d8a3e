// The chapters a clip holds: which of the show's chapters it lists, and when each starts
// and ends in a video's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chapters.h"
#include "frame_clock.h"
#include "show_map.h"

namespace {

using tools::ClipChapter;
using tools::FrameClock;

struct Listed {
  std::string_view name;
  std::int64_t start_ms;
  std::int64_t end_ms;
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> listed(const std::vector<ClipChapter>& chapters) {
  std::vector<Listed> out;
  for (const ClipChapter& c : chapters) out.push_back({c.name, c.start_ms, c.end_ms});
  return out;
}

std::string shown(const std::vector<Listed>& chapters) {
  std::string text;
  for (const Listed& c : chapters) {
    text.append(" ").append(c.name).append(" ").append(std::to_string(c.start_ms)).append("-");
    text.append(std::to_string(c.end_ms));
  }
  return text;
}

// A show of four chapters, one of them (B) only 5 ms long.
const device::Chapter kShow[] = {{"A", 0}, {"B", 100}, {"C", 105}, {"D", 300}};

TEST(ClipChapters, ListsWhatTheClipsFramesShow) {
  struct Case {
    const char* what;
    FrameClock clock;
    std::int64_t frames;
    std::vector<Listed> expected;
  };
  const Case cases[] = {
      {"the whole show, to the millisecond", {1000, 0}, 400, {{"A", 0, 100}, {"B", 100, 105}, {"C", 105, 300}, {"D", 300, 400}}},
      {"from inside a chapter, which starts the clip", {1000, 102}, 148, {{"B", 0, 3}, {"C", 3, 148}}},
      {"from a chapter's start", {1000, 100}, 50, {{"B", 0, 5}, {"C", 5, 50}}},
      {"to a chapter's start, which is left out", {1000, 0}, 300, {{"A", 0, 100}, {"B", 100, 105}, {"C", 105, 300}}},
      {"from past the end: the last chapter stays on view", {1000, 500}, 100, {{"D", 0, 100}}},
      // Frames at 0, 41.7, 83.3, 125, ... ms: B has none of its own; D's first is at
      // 333.3 ms, the clip's end at 416.7 ms, both rounded up.
      {"at 24 fps", {24, 0}, 10, {{"A", 0, 125}, {"C", 125, 334}, {"D", 334, 417}}},
      // Frames at 0, 142.9 and 285.7 ms, up to --to 350: D starts before --to, but after
      // the last frame.
      {"at 7 fps, a chapter after the last frame", {7, 0}, 3, {{"A", 0, 143}, {"C", 143, 429}}},
      {"at 10 fps from inside a chapter", {10, 50}, 4, {{"A", 0, 100}, {"C", 100, 300}, {"D", 300, 400}}},
  };
  for (const Case& c : cases) {
    const std::vector<Listed> got = listed(tools::clip_chapters(kShow, c.clock, c.frames));
    EXPECT_EQ(got, c.expected) << c.what << ":" << shown(got);
  }
}

// Against the show's own chapters, built here frame by frame: the chapter a video lists
// at the first millisecond of each frame is the one whose screen that frame shows, and a
// chapter starts at the first frame that shows it.
TEST(ClipChapters, EachFrameListsTheChapterItShows) {
  const player::ShowMap map = player::ShowMap::of_show();
  const std::span<const device::Chapter> show = map.chapters();
  ASSERT_EQ(show.size(), 8U);
  const std::int64_t length = map.length_ms();
  struct Clip {
    std::int64_t from_ms;
    std::int64_t to_ms;
  };
  const Clip clips[] = {{0, length}, {9000, 48000}, {8371, 8400}, {80000, length + 5000}};
  for (const int fps : {1, 7, 24, 25, 30, 60, 144, 1000}) {
    for (const Clip& clip : clips) {
      const FrameClock clock{fps, clip.from_ms};
      const std::int64_t frames = clock.count_until(clip.to_ms);
      // The first whole millisecond of frame k, which spans [k / fps, (k + 1) / fps) s.
      const auto first_ms = [&](std::int64_t k) { return (k * 1000 + fps - 1) / fps; };
      std::vector<Listed> expected;
      std::size_t shows = show.size();  // the chapter the last frame showed
      for (std::int64_t k = 0; k < frames; ++k) {
        // The chapter whose screen frame k shows: the last to start at or before its time
        // from_ms + k * 1000 / fps, compared in whole numbers.
        std::size_t c = 0;
        while (c + 1 < show.size() && show[c + 1].start_ms * fps <= clip.from_ms * fps + k * 1000) ++c;
        if (c == shows) continue;
        if (!expected.empty()) expected.back().end_ms = first_ms(k);
        expected.push_back({show[c].name, first_ms(k), first_ms(frames)});
        shows = c;
      }
      const std::vector<Listed> got = listed(tools::clip_chapters(show, clock, frames));
      EXPECT_EQ(got, expected) << fps << " fps from " << clip.from_ms << " to " << clip.to_ms << ":" << shown(got);
    }
  }
}

TEST(ClipChapters, LinesAreStartTabName) {
  const std::vector<ClipChapter> chapters = {{"Logo", 0, 6500}, {"Black box", 6500, 8370}};
  EXPECT_EQ(tools::chapter_lines(chapters), "0\tLogo\n6500\tBlack box\n");
  EXPECT_EQ(tools::chapter_lines({}), "");
}

}  // namespace
