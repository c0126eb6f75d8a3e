// One file output, written beside its name and put in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/output_file.h"
#include "render/output_target.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::TempDir;

// A name that is a device or a pipe is written in place: a rename would put a plain file
// where the device was (as root, even over /dev/null).
TEST(OutputFile, WritesADeviceInPlace) {
  const TempDir temp("capture-test");
  const fs::path link = temp / "null.png";
  fs::create_symlink("/dev/null", link);
  std::string error;
  const std::optional<tools::OutputTarget> target = tools::examine_file("--png", link.string(), error);
  ASSERT_TRUE(target) << error;
  tools::OutputFile file;
  ASSERT_TRUE(file.open(*target, nullptr)) << file.error();
  EXPECT_EQ(file.write_path(), link.string());
  ASSERT_TRUE(file.writer().write("data", 4));
  ASSERT_TRUE(file.finish()) << file.error();
  ASSERT_TRUE(file.commit()) << file.error();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(temp.names(), std::vector<std::string>{"null.png"});
}

}  // namespace
