// The render tool in hostile surroundings: outputs that cannot be written, and devices
// named as outputs. Each case runs the real program in a child process and checks its
// exit status, what it wrote, and what it left on disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

using testing_support::Launch;
using testing_support::Result;
using testing_support::run;
using testing_support::TempDir;

// A character device for the render tool to write to: as root a node of its own in dir,
// so that a fault that replaced it cannot harm the system's; anyone else gets the
// system's, which only root could replace.
std::string own_device(const TempDir& dir, const char* name, unsigned minor) {
  std::string node = dir / name;
  if (geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return node;
  return std::string("/dev/") + name;
}

bool is_device(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// An output that cannot be written costs one line on standard error, exit status 2,
// and leaves no file behind, finished or not.
TEST(HostileRender, UnwritableOutputsFailWithOneLineAndNoFile) {
  TempDir dir("hostile");
  TempDir devices("hostile-devices");
  const std::string full = own_device(devices, "full", 7);
  struct Case {
    std::string what;
    std::vector<std::string> args;
    rlim_t file_size_limit;
    std::string names;  // a word the message must hold
  };
  std::vector<Case> cases;
  for (const std::vector<std::string>& kind :
       std::vector<std::vector<std::string>>{{"--trace"}, {"--png", "--at", "0"}}) {
    const auto with = [&](const std::string& path) {
      std::vector<std::string> args{ORBIFLUX_RENDER, kind[0], path};
      args.insert(args.end(), kind.begin() + 1, kind.end());
      return args;
    };
    cases.push_back({kind[0] + " to a full device", with(full), RLIM_INFINITY, full});
    cases.push_back({kind[0] + " into a folder nobody may write", with("/proc/orbiflux.out"), RLIM_INFINITY, "/proc/"});
    // A file size limit stands in for a full disk: writes fail part-way through.
    cases.push_back({kind[0] + " onto a disk that fills up", with(dir / "show.out"), 100, dir.path()});
    if (geteuid() != 0) {
      // Permissions bind everyone but root.
      const std::string locked = dir / "locked";
      mkdir(locked.c_str(), 0555);
      cases.push_back({kind[0] + " into a read-only folder", with(locked + "/show.out"), RLIM_INFINITY, locked});
    }
  }
  for (const Case& c : cases) {
    Launch launch;
    launch.argv = c.args;
    launch.file_size_limit = c.file_size_limit;
    const Result r = run(launch);
    EXPECT_TRUE(r.exited && r.status == 2) << c.what << ": " << r.describe();
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line expected: " << r.err;
    EXPECT_NE(r.err.find("orbiflux-render: cannot write"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.what << ": " << r.err;
    for (const std::string& name : dir.names()) {
      EXPECT_EQ(name, "locked") << c.what << ": left " << name << " behind";
    }
  }
  EXPECT_TRUE(is_device(full)) << full << " was replaced by a file";
}

// A device named as the output is written in place, never replaced by a file.
TEST(HostileRender, ADeviceOutputIsWrittenInPlace) {
  TempDir dir("hostile");
  const std::string target = own_device(dir, "null", 3);
  for (const char* option : {"--trace", "--png"}) {
    std::vector<std::string> args{ORBIFLUX_RENDER, option, target};
    if (std::string(option) == "--png") args.insert(args.end(), {"--at", "0"});
    Launch launch;
    launch.argv = args;
    const Result r = run(launch);
    EXPECT_TRUE(r.exited && r.status == 0) << option << ": " << r.describe();
    EXPECT_TRUE(is_device(target)) << option << ": " << target << " was replaced by a file";
  }
}

}  // namespace
