// Text from users and the file system, made safe for a one-line message.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/printable.h"

namespace {

// Text echoed in a message: control characters, C1 controls and bytes that are not UTF-8
// become escapes, a backslash is doubled so that each escape reads one way, and letters
// of any script pass as they are.
TEST(Printable, EscapesWhatWouldBreakTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path.png", "plain/path.png"},
      {"12\n", "12\\n"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e"},
      {"c1 \xc2\x9b here", "c1 \\xc2\\x9b here"},                        // U+009B, a terminal's CSI
      {"bad \xff \xc3", "bad \\xff \\xc3"},                             // not UTF-8, cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},                     // "/" spelled in two bytes
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(tools::printable(text), shown) << shown;
}

}  // namespace
