// A folder of files that appears whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "render/output_folder.h"
#include "render/output_target.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::TempDir;

bool frame_name(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".png"; }

bool add(tools::OutputFolder& folder, const std::string& name) {
  return folder.add(name, [&](tools::FdWriter& out, std::string&) { return out.write(name.data(), name.size()); });
}

// Opens folder on path as the render tool does.
bool open(tools::OutputFolder& folder, const std::string& path) {
  std::string error;
  const std::optional<tools::OutputTarget> target = tools::examine_folder("--frames", path, error);
  EXPECT_TRUE(target) << error;
  return target && folder.open(*target, frame_name, nullptr);
}

// Puts a finished folder in place, as the render tool does.
bool put(tools::OutputFolder& folder) {
  if (!folder.finish() || !folder.commit()) return false;
  folder.settle();
  return true;
}

// What a folder holds, its marker aside.
std::vector<std::string> frames_in(const std::string& path) {
  std::vector<std::string> names = testing_support::names_in(path);
  std::erase(names, tools::OutputFolder::kMarker);
  return names;
}

// A folder appears whole or not at all; an earlier one is replaced whole, so none of its
// files survives; a folder holding anything else is refused before anything is written.
TEST(OutputFolder, AppearsWholeAndReplacesAnEarlierOne) {
  const TempDir temp("capture-test");
  const std::string path = temp / "frames";
  {
    tools::OutputFolder folder;
    ASSERT_TRUE(open(folder, path)) << folder.error();
    ASSERT_TRUE(add(folder, "000000.png"));
    ASSERT_TRUE(add(folder, "000100.png"));
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_TRUE(temp.names().empty()) << "an unfinished folder is removed";

  for (const std::vector<std::string>& run : {std::vector<std::string>{"000000.png", "000100.png", "000200.png"},
                                               std::vector<std::string>{"000050.png"}}) {
    tools::OutputFolder folder;
    ASSERT_TRUE(open(folder, path + "/")) << folder.error();
    for (const std::string& name : run) ASSERT_TRUE(add(folder, name));
    ASSERT_TRUE(put(folder)) << folder.error();
    EXPECT_EQ(frames_in(path), run);
    EXPECT_EQ(temp.names(), std::vector<std::string>{"frames"});
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0777 & ~mask))
        << "an ordinary folder, not a private temporary one";
  }

  std::ofstream(path + "/notes.txt") << "mine";
  tools::OutputFolder folder;
  EXPECT_FALSE(open(folder, path));
  EXPECT_NE(folder.error().find("notes.txt"), std::string::npos) << folder.error();
  EXPECT_TRUE(fs::exists(path + "/notes.txt"));
  EXPECT_EQ(temp.names(), std::vector<std::string>{"frames"});
}

}  // namespace
