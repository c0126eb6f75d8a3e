// A new file on Windows appears under its name whole or not at all, never takes a name
// that a file has, and leaves nothing behind when it is dropped unnamed.
#include "common/new_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <io.h>

#include "tests/support/file_contents.h"

namespace {

namespace fs = std::filesystem;
using testing_support::file_contents;

class NewFileIn : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("orbiflux-new-file-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

  fs::path folder_;
};

TEST_F(NewFileIn, IsNamedOnlyOnceWritten) {
  {
    tools::NewFile file(folder_, "a.png");
    ASSERT_GE(file.fd(), 0);
    ASSERT_EQ(_write(file.fd(), "whole", 5), 5);
    EXPECT_FALSE(fs::exists(folder_ / "a.png"));
    ASSERT_TRUE(file.name(folder_ / "a.png"));
  }
  EXPECT_EQ(file_contents(folder_ / "a.png"), "whole");
  EXPECT_EQ(entries(), 1U);
}

TEST_F(NewFileIn, NeverTakesANameAFileHas) {
  std::ofstream(folder_ / "a.png") << "theirs";
  {
    tools::NewFile file(folder_, "a.png");
    ASSERT_GE(file.fd(), 0);
    ASSERT_EQ(_write(file.fd(), "ours", 4), 4);
    EXPECT_FALSE(file.name(folder_ / "a.png"));
    EXPECT_EQ(errno, EEXIST);
    // The next name is free.
    ASSERT_TRUE(file.name(folder_ / "a-2.png"));
  }
  EXPECT_EQ(file_contents(folder_ / "a.png"), "theirs");
  EXPECT_EQ(file_contents(folder_ / "a-2.png"), "ours");
  EXPECT_EQ(entries(), 2U);
}

TEST_F(NewFileIn, LeavesNothingWhenDroppedUnnamed) {
  {
    tools::NewFile file(folder_, "a.png");
    ASSERT_GE(file.fd(), 0);
    ASSERT_EQ(_write(file.fd(), "half", 4), 4);
  }
  EXPECT_EQ(entries(), 0U);
}

}  // namespace
