// Where the program that writes encoded videos is looked for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "render/ffmpeg_pipe.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// PATH as this process had it, put back however the test ends.
class PathAside {
 public:
  PathAside() {
    if (const char* path = std::getenv("PATH")) saved_ = path;
  }
  ~PathAside() {
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  PathAside(const PathAside&) = delete;
  PathAside& operator=(const PathAside&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The folders of PATH; without PATH, the default path that execvp searches, /bin before
// /usr/bin, and only that.
TEST(FindOnPath, LooksWhereExecvpLooks) {
  const PathAside aside;
  const TempDir dir("find-on-path");
  const std::string program = dir / "prog";
  std::ofstream(program) << "#!/bin/sh\n";
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(access("/bin/sh", X_OK), 0) << "this system has no /bin/sh";
  struct Case {
    std::optional<std::string> path;
    std::string name;
    std::string found;
  };
  const Case cases[] = {
      {"/nonexistent:" + dir.path(), "prog", program},
      {std::nullopt, "sh", "/bin/sh"},
      {std::nullopt, "prog", ""},
  };
  for (const Case& c : cases) {
    if (c.path) {
      setenv("PATH", c.path->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    EXPECT_EQ(tools::find_on_path(c.name), c.found) << c.name << " with PATH " << c.path.value_or("unset");
  }
}

}  // namespace
