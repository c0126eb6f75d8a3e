// Chapters in ffmpeg's metadata file format.
#include <gtest/gtest.h>

#include <vector>

#include "render/ffmetadata.h"

namespace {

TEST(Ffmetadata, ChaptersInMillisecondsWithTitles) {
  const std::vector<tools::ClipChapter> chapters = {{{"Logo", 0}, 6500}, {{"Black box", 6500}, 87964}};
  EXPECT_EQ(tools::ffmetadata(chapters),
            ";FFMETADATA1\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=6500\ntitle=Logo\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=6500\nEND=87964\ntitle=Black box\n");
  EXPECT_EQ(tools::ffmetadata({}), ";FFMETADATA1\n");
}

// The characters that would end or split a value are escaped, so a title stays whole.
TEST(Ffmetadata, TitlesKeepTheirSpecialCharacters) {
  const std::vector<tools::ClipChapter> chapters = {{{"a=b;c#d\\e\nf", 0}, 10}};
  EXPECT_EQ(tools::ffmetadata(chapters),
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=10\ntitle=a\\=b\\;c\\#d\\\\e\\\nf\n");
}

}  // namespace
