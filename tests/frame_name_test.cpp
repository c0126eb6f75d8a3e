// The names of a --frames folder's files: sorted by time as listed, and the only names
// besides its marker that the tool takes as its own when it replaces the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/frame_name.h"

namespace {

TEST(FrameName, NamedByTimeInDigitsEnoughForTheRun) {
  struct Case {
    std::int64_t at_ms;
    std::int64_t last_ms;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, "000000.png"},
      {12345, 87964, "012345.png"},
      {999999, 999999, "999999.png"},
      {5, 1'000'000, "0000005.png"},
      {1'000'000'000'000, 1'000'000'000'000, "1000000000000.png"},
  };
  for (const Case& c : cases) {
    const std::string name = tools::frame_name(c.at_ms, tools::frame_name_digits(c.last_ms));
    EXPECT_EQ(name, c.name);
    EXPECT_TRUE(tools::is_frame_name(name)) << name;
  }
}

TEST(FrameName, OnlyDigitsThenPngAreFrames) {
  for (const char* name : {"0.png", "012345.png", "1234567890123.png"}) EXPECT_TRUE(tools::is_frame_name(name)) << name;
  for (const char* name : {".png", "png", "12345.PNG", "12a45.png", "-12.png", "012345.png~", ".orbiflux-frames",
                           "notes.txt", "0.png/", " 1.png"}) {
    EXPECT_FALSE(tools::is_frame_name(name)) << name;
  }
}

}  // namespace
