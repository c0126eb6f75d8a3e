// The chapters a clip holds: which of the show's chapters it lists, and when each starts
// and ends in a video's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/chapters.h"
#include "showtime/frame_clock.h"
#include "showtime/show_map.h"

namespace {

using tools::ClipChapter;
using showtime::FrameClock;

struct Listed {
  std::string_view name;
  std::int64_t start_ms;
  std::int64_t end_ms;
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> listed(const std::vector<ClipChapter>& chapters) {
  std::vector<Listed> out;
  out.reserve(chapters.size());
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
    showtime::FrameClock clock;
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
      // 333.3 ms, the clip's end at 416.7 ms, both rounded down.
      {"at 24 fps", {24, 0}, 10, {{"A", 0, 125}, {"C", 125, 333}, {"D", 333, 416}}},
      // Frames at 0, 142.9 and 285.7 ms, up to --to 350: D starts before --to, but after
      // the last frame.
      {"at 7 fps, a chapter after the last frame", {7, 0}, 3, {{"A", 0, 142}, {"C", 142, 428}}},
      {"at 10 fps from inside a chapter", {10, 50}, 4, {{"A", 0, 100}, {"C", 100, 300}, {"D", 300, 400}}},
  };
  for (const Case& c : cases) {
    const std::vector<Listed> got = listed(tools::clip_chapters(kShow, c.clock, c.frames));
    EXPECT_EQ(got, c.expected) << c.what << ":" << shown(got);
  }
}

// Against the show's own chapters, frame by frame. A player names the chapter on view
// by the time of the frame it shows: for every frame that must be the chapter whose
// screen the frame shows. And each chapter starts at its first frame's time, to the
// millisecond, so that a seek to it lands there.
TEST(ClipChapters, EachFrameIsListedUnderTheChapterItShows) {
  const showtime::ShowMap map = showtime::ShowMap::of_show();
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
      const std::string what = std::to_string(fps) + " fps from " + std::to_string(clip.from_ms) + " to " +
                               std::to_string(clip.to_ms);
      const showtime::FrameClock clock{fps, clip.from_ms};
      const std::int64_t frames = clock.count_until(clip.to_ms);
      const std::vector<Listed> got = listed(tools::clip_chapters(show, clock, frames));
      ASSERT_FALSE(got.empty()) << what;
      EXPECT_EQ(got.front().start_ms, 0) << what;
      EXPECT_EQ(got.back().end_ms, frames * 1000 / fps) << what << ": the clip's end";
      std::size_t listed_before = got.size();
      std::size_t on_view = 0;  // the listed chapters a frame has shown
      for (std::int64_t k = 0; k < frames; ++k) {
        // What frame k shows: the chapter that holds its show time from_ms + k * 1000 /
        // fps; and what a player lists at its time k / fps. Compared in whole numbers.
        std::size_t shows = 0;
        while (shows + 1 < show.size() && show[shows + 1].start_ms * fps <= clip.from_ms * fps + k * 1000) ++shows;
        std::size_t at = 0;
        while (at + 1 < got.size() && got[at + 1].start_ms * fps <= k * 1000) ++at;
        ASSERT_EQ(got[at].name, show[shows].name) << what << ": frame " << k << ";" << shown(got);
        if (at != listed_before) {
          EXPECT_EQ(got[at].start_ms, k * 1000 / fps) << what << ": " << got[at].name << " starts at frame " << k;
          ++on_view;
        }
        listed_before = at;
      }
      EXPECT_EQ(on_view, got.size()) << what << ": a chapter is listed that no frame shows;" << shown(got);
      for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].end_ms, got[i + 1].start_ms) << what << ": " << got[i].name << " ends where the next starts";
      }
    }
  }
}

TEST(ClipChapters, LinesAreStartTabName) {
  const std::vector<ClipChapter> chapters = {{{"Logo", 0}, 6500}, {{"Black box", 6500}, 8370}};
  EXPECT_EQ(tools::chapter_lines(chapters), "0\tLogo\n6500\tBlack box\n");
  EXPECT_EQ(tools::chapter_lines({}), "");
}

}  // namespace
