// The names of the hidden temporaries beside an output.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_beside.h"

namespace {

namespace fs = std::filesystem;

std::string temp_of(const std::string& name, std::string_view tag) {
  return fs::path(tools::temp_name_beside(fs::path("/nowhere") / name, tag)).filename().string();
}

// Each temporary is hidden, fits the file system's names (a long name cut to a prefix and
// a hash, never within a UTF-8 character), and is known for one of its tag alone; one
// with a check character changed is none.
TEST(TempBeside, NamesAreKnownForTheirOwnTagAndFit) {
  std::string accents;
  while (accents.size() < 254) accents += "\xc3\xa9";
  const std::vector<std::string> names = {"show.y4m", std::string(241, 'n'), std::string(242, 'n'),
                                          std::string(255, 'n'), std::string(253, 'n') + "\xc3\xa9", accents};
  for (const std::string_view tag : {"tmp", "fr.tmp"}) {
    const std::string_view other = tag == "tmp" ? "fr.tmp" : "tmp";
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(tag) + ", a name of " + std::to_string(name.size()) + " bytes");
      const std::string temp = temp_of(name, tag);
      EXPECT_LE(temp.size(), std::size_t{NAME_MAX});
      EXPECT_EQ(temp.front(), '.');
      if (temp.size() < name.size() + 1 + 1 + tag.size() + 1 + 8) {
        EXPECT_EQ(temp.substr(1, 200), name.substr(0, 200)) << "its prefix shows the name";
        const std::size_t cut = temp.find('~');
        ASSERT_NE(cut, std::string::npos);
        EXPECT_NE(static_cast<unsigned char>(name[cut - 1]) & 0xC0, 0x80U) << "a character split at " << cut;
      } else {
        EXPECT_EQ(temp, "." + name + temp.substr(1 + name.size()));
      }
      EXPECT_TRUE(tools::is_temp_name(temp, tag)) << temp;
      EXPECT_FALSE(tools::is_temp_name(temp, other)) << temp;
      std::string changed = temp;
      changed.back() = changed.back() == 'A' ? 'B' : 'A';
      EXPECT_FALSE(tools::is_temp_name(changed, tag)) << changed;
      EXPECT_FALSE(tools::is_temp_name(temp + "x", tag));
      EXPECT_FALSE(tools::is_temp_name(temp.substr(1), tag));
    }
  }
}

// A file's temporary whose name ends in ".fr" looks like a frames folder's: ".F.fr.tmp-"
// reads as either. Its check characters never hold for the other reading too.
TEST(TempBeside, ANameReadsOneWayOnly) {
  for (int i = 0; i < 20000; ++i) {
    const std::string temp = temp_of("F.fr", "tmp");
    ASSERT_FALSE(tools::is_temp_name(temp, "fr.tmp")) << temp;
  }
}

}  // namespace
