// The video formats, by the names of their files.
#include <gtest/gtest.h>

#include <optional>

#include "render/video_format.h"

namespace {

TEST(VideoFormat, ByExtension) {
  using tools::VideoFormat;
  struct Case {
    const char* path;
    std::optional<VideoFormat> format;
  };
  const Case cases[] = {
      {"a.y4m", VideoFormat::y4m}, {"-", VideoFormat::y4m},        {"dir.v/clip.MP4", VideoFormat::mp4},
      {"x.webm", VideoFormat::webm}, {"x.mkv", VideoFormat::mkv},  {"x.gif", VideoFormat::gif},
      {"x.avi", std::nullopt},     {"mp4", std::nullopt},          {"dir.mp4/clip", std::nullopt},
      {"x.mp4.part", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::video_format_of(c.path), c.format) << c.path;
  EXPECT_TRUE(tools::gif_can_show(50));
  EXPECT_TRUE(tools::gif_can_show(25));
  EXPECT_FALSE(tools::gif_can_show(60));
  EXPECT_FALSE(tools::gif_can_show(100));  // a hundredth of a second: browsers slow it down
  EXPECT_FALSE(tools::gif_can_show(30));
}

}  // namespace
