// The end of a program's messages, where its last line says why it failed.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "render/message_tail.h"

namespace {

// The last line of what a program said, however it came: in pieces split anywhere, ended
// by '\r' as progress output is, after megabytes of other lines, longer than what is kept.
TEST(MessageTail, KeepsTheEndAndGivesTheLastLine) {
  constexpr std::size_t kKept = 4096;
  struct Case {
    std::vector<std::string> pieces;
    std::string last_line;
  };
  const Case cases[] = {
      {{"first\nsecond\n"}, "second"},
      {{"fir", "st\nsec", "ond", "\n\n  \n"}, "second"},
      {{"frame=1\rframe=2\r", "Conversion failed!\r\n"}, "Conversion failed!"},
      {{std::string(3'000'000, 'x') + "\n", "Unknown encoder libx264\n"}, "Unknown encoder libx264"},
      {{"a\n", std::string(10'000, 'y')}, std::string(kKept, 'y')},  // its end only
      {{"bad \033[2J\a name\n"}, "bad \033[2J\a name"},
      {{"\n\r\n"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    tools::MessageTail tail(kKept);
    for (const std::string& piece : c.pieces) {
      tail.append(piece.data(), piece.size());
      ASSERT_LE(tail.kept_bytes(), kKept);
    }
    EXPECT_EQ(tail.last_line(), c.last_line) << (c.pieces.empty() ? "" : c.pieces.back().substr(0, 40));
  }
}

}  // namespace
