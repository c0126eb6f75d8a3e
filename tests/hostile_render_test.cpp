// The render tool in hostile surroundings: outputs that cannot be written, devices named
// as outputs, standard streams closed, a user's files where outputs go, outputs that
// name one file twice, links, runs at once, resource limits, FIFOs nobody opens, a
// terminal, control characters in names, file systems that cannot exchange two names.
// Each case runs the real program in a child process and checks its exit status, what it
// wrote, and what it left on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "render/ffmpeg_pipe.h"  // tools::find_on_path
#include "tests/support/overlay.h"
#include "tests/support/png_reader.h"
#include "tests/support/rename_refusal.h"
#include "common/temp_beside.h"  // tools::temp_name_beside, tools::is_temp_name
#include "render/output_folder.h"  // tools::OutputFolder::kAsideTag
#include "tests/support/temp_dir.h"
#include "tests/support/terminal.h"

namespace {

using testing_support::Child;
using testing_support::file_contents;
using testing_support::In;
using testing_support::Launch;
using testing_support::Out;
using testing_support::Result;
using testing_support::run;
using testing_support::TempDir;
namespace fs = std::filesystem;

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

// The sanitizers reserve far more address space than a memory limit leaves.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One entry, its link not followed: its kind, permission bits and content (or link text).
std::string describe(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  std::ostringstream what;
  what << std::oct << (st.st_mode & 07777) << std::dec << " ";
  if (S_ISLNK(st.st_mode)) {
    what << "link to " << fs::read_symlink(path).string();
  } else if (S_ISREG(st.st_mode)) {
    const std::string content = file_contents(path);
    what << "file of " << content.size() << " bytes, hash " << std::hash<std::string>{}(content);
  } else if (S_ISDIR(st.st_mode)) {
    what << "folder";
  } else {
    what << "node " << st.st_mode << " " << st.st_rdev;
  }
  return what.str();
}

// Everything under a folder, to tell whether a run changed anything at all.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    entries[e.path().lexically_relative(folder).string()] = describe(e.path());
  }
  return entries;
}

// One run of the tool in a folder of its own, and what must be true after it.
struct Case {
  std::string what{};
  std::function<void(const TempDir&)> before{};  // what the user has in the folder
  std::vector<std::string> args{};
  std::string shell{};  // shell commands run first (ulimit, exec >&-); empty: none
  std::vector<std::string> through{};  // a program that starts the tool, e.g. setpriv as another user
  In in = In::at_end;
  Out out = Out::captured;
  std::string folder{};  // a folder inside the case's own to run in; empty: that one
  int renames_fail_with = 0;  // Launch::flagged_renames_fail_with
  int unnamed_files_fail_with = 0;  // Launch::unnamed_files_fail_with
  int status = 0;
  std::string says{};  // part of the one line on standard error; empty: it says nothing
  // Checks the outputs of a run that succeeded; a run that failed must leave the folder
  // exactly as it was, whatever the case.
  std::function<void(const TempDir&, const Result&)> after{};
};

Launch tool_launch(const std::vector<std::string>& args, const std::string& shell, const std::string& folder) {
  Launch launch;
  if (shell.empty()) {
    launch.argv = {ORBIFLUX_RENDER};
  } else {
    launch.argv = {"/bin/sh", "-c", shell + " exec \"$0\" \"$@\"", ORBIFLUX_RENDER};
  }
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.folder = folder;
  return launch;
}

// The message of a failed run: one line that starts with the tool's name, holds says and
// no control character, the line break at its end aside.
void expect_one_clean_line(const std::string& what, const std::string& err, const std::string& says) {
  ASSERT_FALSE(err.empty()) << what;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << what << ": one line expected: " << err;
  EXPECT_EQ(err.rfind("orbiflux-render: ", 0), 0U) << what << ": " << err;
  EXPECT_NE(err.find(says), std::string::npos) << what << ": expected \"" << says << "\" in " << err;
  const bool clean = std::none_of(err.begin(), err.end() - 1, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  EXPECT_TRUE(clean) << what << ": a control character in " << err;
}

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("hostile-render");
    if (c.before) c.before(dir);
    const std::map<std::string, std::string> before = snapshot(dir.path());
    Launch launch = tool_launch(c.args, c.shell, c.folder.empty() ? dir.path() : dir / c.folder);
    launch.argv.insert(launch.argv.begin(), c.through.begin(), c.through.end());
    launch.in = c.in;
    launch.out = c.out;
    launch.flagged_renames_fail_with = c.renames_fail_with;
    launch.unnamed_files_fail_with = c.unnamed_files_fail_with;
    // Far longer than any case takes; a tool waiting on something that never comes hangs.
    const Result r = run(launch, std::chrono::seconds(60));
    ASSERT_FALSE(r.hung) << r.describe();
    EXPECT_EQ(r.shell_status(), c.status) << r.describe();
    if (c.says.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      expect_one_clean_line(c.what, r.err, c.says);
    }
    if (c.status != 0) {
      EXPECT_EQ(snapshot(dir.path()), before) << "a failed run changed the folder";
    } else if (c.after) {
      c.after(dir, r);
    }
  }
}

// The names in a folder, each with its kind: nothing more may be there after a run.
void expect_names(const TempDir& dir, const std::vector<std::string>& names) {
  EXPECT_EQ(dir.names(), names) << "something was left behind, or is missing";
}

// What a run of the tool writes to standard output, for comparison.
std::string output_of(const std::vector<std::string>& args) {
  Launch launch = tool_launch(args, "", "");
  const Result r = run(launch);
  EXPECT_EQ(r.shell_status(), 0) << r.describe();
  return r.out;
}

bool is_png(const std::string& path) { return testing_support::read_indexed_png(path).has_value(); }

// A link of the case's own that names standard output, as /dev/stdout does: a faulty
// tool that replaced a link by a file would replace only this one.
void link_to_standard_output(const TempDir& dir) { fs::create_symlink("/proc/self/fd/1", dir / "stdout"); }

// A frames folder as an earlier run leaves it: the marker and a few frames.
void earlier_frames(const std::string& folder) {
  fs::create_directory(folder);
  write_file(folder + "/.orbiflux-frames", "made by orbiflux-render\n");
  for (const char* name : {"000000.png", "000500.png", "999999.png"}) write_file(folder + "/" + name, "frame");
}

// A closed standard stream is never where an output goes: what is meant for it is lost,
// but no file the tool opens takes its number, and writing to a closed standard output
// is refused before anything is written.
TEST(HostileRender, ClosedStandardStreamsNeverReceiveAnOutput) {
  const std::string trace = output_of({"--trace", "-", "--to", "1000"});
  ASSERT_FALSE(trace.empty());
  const auto wrote_both = [&](const TempDir& dir, const Result& /*r*/) {
    EXPECT_EQ(file_contents(dir / "t.trace"), trace) << "the trace, and nothing else";
    EXPECT_TRUE(is_png(dir / "p.png"));
    expect_names(dir, {"p.png", "t.trace"});
  };
  const std::vector<std::string> both = {"--trace", "t.trace", "--png", "p.png", "--at", "0", "--to", "1000"};
  run_cases({
      {.what = "a video to a closed standard output",
       .args = {"--video", "-", "--trace", "t.trace", "--to", "1000"},
       .out = Out::closed,
       .status = 2,
       .says = "cannot write to standard output: it is closed"},
      {.what = "a trace to a link to standard output, closed",
       .before = link_to_standard_output,
       .args = {"--trace", "stdout", "--to", "100"},
       .out = Out::closed,
       .status = 2,
       .says = "cannot write stdout: it is a symbolic link to /proc/self/fd/1, which does not exist"},
      {.what = "the chapters to a closed standard output",
       .args = {"--chapters", "--png", "p.png", "--at", "0"},
       .out = Out::closed,
       .status = 2,
       .says = "cannot write to standard output: it is closed"},
      {.what = "the chapters to a pipe nobody reads",
       .args = {"--chapters", "--png", "p.png", "--at", "0"},
       .out = Out::no_reader,
       .status = 2,
       .says = "cannot write to standard output: Broken pipe"},
      {.what = "the help to a closed standard output",
       .args = {"--help"},
       .out = Out::closed,
       .status = 2,
       .says = "cannot write to standard output: Bad file descriptor"},
      {.what = "the version to a pipe nobody reads",
       .args = {"--version"},
       .out = Out::no_reader,
       .status = 2,
       .says = "cannot write to standard output: Broken pipe"},
      {.what = "standard output closed", .args = both, .out = Out::closed, .after = wrote_both},
      {.what = "standard input and output closed",
       .args = both,
       .in = In::closed,
       .out = Out::closed,
       .after = wrote_both},
      {.what = "standard error closed", .args = both, .shell = "exec 2>&-;", .after = wrote_both},
      {.what = "all three closed", .args = both, .shell = "exec 0<&- 1>&- 2>&-;", .after = wrote_both},
      {.what = "standard error closed, an unwritable output",
       .args = {"--trace", "/proc/orbiflux.out", "--png", "p.png", "--at", "0"},
       .shell = "exec 2>&-;",
       .status = 2},
  });
}

// --frames replaces only a folder the tool made, or an empty one; anything else is
// refused before any work, with every file in it as it was.
TEST(HostileRender, AFramesFolderOfTheUsersIsNeverTouched) {
  const auto user_pictures = [](const TempDir& dir) {
    fs::create_directory(dir / "pics");
    write_file(dir / "pics/1.png", "any file");
    write_file(dir / "pics/2024.png", "a photo");
  };
  const auto fresh_frames = [](const TempDir& dir, const Result& /*r*/) {
    const std::vector<std::string> names = testing_support::names_in(dir / "pics");
    EXPECT_EQ(names, (std::vector<std::string>{".orbiflux-frames", "000000.png"}));
    EXPECT_TRUE(is_png(dir / "pics/000000.png"));
  };
  const std::vector<std::string> frames = {"--frames", "pics", "--to", "100"};
  run_cases({
      {.what = "frame-like names without the marker",
       .before = user_pictures,
       .args = frames,
       .status = 2,
       .says = "orbiflux-render did not make it"},
      {.what = "an earlier run's folder the user added to",
       .before = [](const TempDir& dir) {
         earlier_frames(dir / "pics");
         write_file(dir / "pics/notes.txt", "mine");
       },
       .args = frames,
       .status = 2,
       .says = "it holds notes.txt"},
      {.what = "a folder named like a frame inside",
       .before = [](const TempDir& dir) {
         earlier_frames(dir / "pics");
         fs::create_directory(dir / "pics/000100.png");
       },
       .args = frames,
       .status = 2,
       .says = "it holds 000100.png"},
      {.what = "a link named like a frame inside",
       .before = [](const TempDir& dir) {
         earlier_frames(dir / "pics");
         write_file(dir / "photo.png", "a photo");
         fs::create_symlink("../photo.png", dir / "pics/000100.png");
       },
       .args = frames,
       .status = 2,
       .says = "it holds 000100.png"},
      {.what = "a link to the user's folder",
       .before = [&](const TempDir& dir) {
         user_pictures(dir);
         fs::create_directory_symlink("pics", dir / "link");
       },
       .args = {"--frames", "link", "--to", "100"},
       .status = 2,
       .says = "orbiflux-render did not make it"},
      {.what = "a link that leads nowhere",
       .before = [](const TempDir& dir) { fs::create_directory_symlink("gone", dir / "link"); },
       .args = {"--frames", "link", "--to", "100"},
       .status = 2,
       .says = "which does not exist"},
      {.what = "the current folder as '.'",
       .before = user_pictures,
       .args = {"--frames", ".", "--to", "100"},
       .status = 2,
       .says = "name a folder of its own"},
      {.what = "a folder named with '..'",
       .before = user_pictures,
       .args = {"--frames", "pics/..", "--to", "100"},
       .status = 2,
       .says = "name a folder of its own"},
      {.what = "the current folder by another name",
       .before = [](const TempDir& dir) { fs::create_directory(dir / "empty"); },
       .args = {"--frames", "../empty", "--to", "100"},
       .folder = "empty",
       .status = 2,
       .says = "it is the current folder"},
      {.what = "an earlier run's folder is replaced whole",
       .before = [](const TempDir& dir) { earlier_frames(dir / "pics"); },
       .args = frames,
       .after = fresh_frames},
      {.what = "an empty folder is filled",
       .before = [](const TempDir& dir) { fs::create_directory(dir / "pics"); },
       .args = frames,
       .after = fresh_frames},
  });
}

// Two outputs that would meet are refused before anything is opened (a FIFO named twice
// would otherwise wait for a reader forever): one file under two names, by links or hard
// links, a file inside the folder that --frames replaces, standard output twice.
TEST(HostileRender, OutputsThatMeetAreRefusedBeforeAnyWork) {
  const auto file_h1_linked = [](const TempDir& dir) {
    write_file(dir / "h1", "kept");
    fs::create_hard_link(dir / "h1", dir / "h2");
    fs::create_symlink("h1", dir / "soft");
    fs::create_directory(dir / "sub");
  };
  const std::string same = "are the same file";
  run_cases({
      {.what = "one new name twice", .args = {"--trace", "x", "--png", "x", "--at", "0", "--to", "100"}, .status = 2, .says = same},
      {.what = "one new name, two spellings",
       .before = file_h1_linked,
       .args = {"--trace", "./x", "--video", "sub/../x", "--to", "100"},
       .status = 2,
       .says = "--video takes a file ending in"},
      {.what = "one new name, two spellings, both videos' names valid",
       .before = file_h1_linked,
       .args = {"--trace", "./x.y4m", "--video", "sub/../x.y4m", "--to", "100"},
       .status = 2,
       .says = same},
      {.what = "hard links", .before = file_h1_linked, .args = {"--trace", "h1", "--png", "h2", "--at", "0", "--to", "100"}, .status = 2, .says = same},
      {.what = "a symbolic link and its target",
       .before = file_h1_linked,
       .args = {"--trace", "soft", "--png", "h2", "--at", "0", "--to", "100"},
       .status = 2,
       .says = same},
      {.what = "a FIFO twice",
       .before = [](const TempDir& dir) { mkfifo((dir / "fifo").c_str(), 0644); },
       .args = {"--trace", "fifo", "--png", "fifo", "--at", "0", "--to", "100"},
       .status = 2,
       .says = same},
      {.what = "a still named as the frames folder",
       .args = {"--frames", "X", "--png", "X", "--at", "0", "--to", "100"},
       .status = 2,
       .says = same},
      {.what = "a still inside the frames folder",
       .before = [](const TempDir& dir) { fs::create_directory(dir / "X"); },
       .args = {"--frames", "X", "--png", "X/a.png", "--at", "0", "--to", "100"},
       .status = 2,
       .says = "is inside the folder that --frames X replaces"},
      {.what = "a trace over the marker of the frames folder",
       .before = [](const TempDir& dir) { earlier_frames(dir / "X"); },
       .args = {"--trace", "X/.orbiflux-frames", "--frames", "X", "--to", "100"},
       .status = 2,
       .says = "is inside the folder"},
      {.what = "standard output by two names",
       .before = link_to_standard_output,
       .args = {"--video", "-", "--trace", "stdout", "--to", "100"},
       .status = 2,
       .says = "only one output can go to standard output"},
      {.what = "the chapters and a trace to standard output by another name",
       .before = link_to_standard_output,
       .args = {"--chapters", "--trace", "stdout", "--to", "100"},
       .status = 2,
       .says = "only one output can go to standard output: --trace stdout and --chapters both do"},
  });
}

// A name that is a link is written through: the file it leads to is replaced, the link
// stays a link, and an existing file or folder keeps its permission bits.
TEST(HostileRender, ALinkedOutputIsWrittenThroughAndKeepsItsPermissions) {
  const std::string trace = output_of({"--trace", "-", "--to", "100"});
  const auto linked = [](const std::string& target, mode_t mode) {
    return [=](const TempDir& dir) {
      fs::create_directory(dir / "d");
      write_file(dir / ("d/" + target), "old", mode);
      fs::create_symlink("d/" + target, dir / "link");
    };
  };
  // The link leads where it did, the target was replaced with its bits kept, and nothing
  // else is in either folder.
  const auto through = [](const std::string& target, mode_t mode, const std::function<bool(const std::string&)>& holds) {
    return [=](const TempDir& dir, const Result& /*r*/) {
      EXPECT_TRUE(fs::is_symlink(dir / "link"));
      EXPECT_EQ(fs::read_symlink(dir / "link").string(), "d/" + target);
      EXPECT_TRUE(holds(dir / ("d/" + target)));
      EXPECT_EQ(mode_of(dir / ("d/" + target)), mode);
      expect_names(dir, {"d", "link"});
      EXPECT_EQ(testing_support::names_in(dir / "d"), std::vector<std::string>{target});
    };
  };
  const auto is_trace = [&](const std::string& path) { return file_contents(path) == trace; };
  const auto is_y4m = [](const std::string& path) { return file_contents(path).rfind("YUV4MPEG2 W640 H480", 0) == 0; };
  run_cases({
      {.what = "a trace through a link",
       .before = linked("t.trace", 0640),
       .args = {"--trace", "link", "--to", "100"},
       .after = through("t.trace", 0640, is_trace)},
      {.what = "a still through a chain of links",
       .before = [&](const TempDir& dir) {
         linked("p.png", 0600)(dir);
         fs::rename(dir / "link", dir / "first");
         fs::create_symlink("first", dir / "link");
       },
       .args = {"--png", "link", "--at", "0"},
       .after =
           [&](const TempDir& dir, const Result& /*r*/) {
             EXPECT_TRUE(is_png(dir / "d/p.png"));
             EXPECT_EQ(mode_of(dir / "d/p.png"), 0600U);
             expect_names(dir, {"d", "first", "link"});
           }},
      {.what = "a video through a link",
       .before = linked("v.y4m", 0604),
       .args = {"--video", "link", "--to", "100"},
       .status = 2,
       .says = "--video takes a file ending in"},
      {.what = "a video through a link with a video's name",
       .before = [&](const TempDir& dir) {
         linked("v.y4m", 0604)(dir);
         fs::rename(dir / "link", dir / "link.y4m");
       },
       .args = {"--video", "link.y4m", "--to", "100"},
       .after =
           [&](const TempDir& dir, const Result& /*r*/) {
             EXPECT_TRUE(is_y4m(dir / "d/v.y4m"));
             EXPECT_EQ(mode_of(dir / "d/v.y4m"), 0604U);
             expect_names(dir, {"d", "link.y4m"});
           }},
      {.what = "a file keeps its bits",
       .before = [](const TempDir& dir) { write_file(dir / "t.trace", "old", 0604); },
       .args = {"--trace", "t.trace", "--to", "100"},
       .after =
           [&](const TempDir& dir, const Result& /*r*/) {
             EXPECT_EQ(file_contents(dir / "t.trace"), trace);
             EXPECT_EQ(mode_of(dir / "t.trace"), 0604U);
             expect_names(dir, {"t.trace"});
           }},
      {.what = "a frames folder through a link",
       .before = [](const TempDir& dir) {
         fs::create_directory(dir / "d");
         earlier_frames(dir / "d/frames");
         chmod((dir / "d/frames").c_str(), 0750);
         fs::create_directory_symlink("d/frames", dir / "link");
       },
       .args = {"--frames", "link", "--to", "100"},
       .after =
           [](const TempDir& dir, const Result& /*r*/) {
             EXPECT_TRUE(fs::is_symlink(dir / "link"));
             EXPECT_EQ(testing_support::names_in(dir / "d/frames"),
                       (std::vector<std::string>{".orbiflux-frames", "000000.png"}));
             EXPECT_EQ(mode_of(dir / "d/frames"), 0750U);
             expect_names(dir, {"d", "link"});
             EXPECT_EQ(testing_support::names_in(dir / "d"), std::vector<std::string>{"frames"});
           }},
  });
}

// The file systems that cannot exchange two names or refuse to replace one (renameat2
// with flags fails there, EINVAL or EOPNOTSUPP): each output is renamed over what was
// there, a frames folder that holds files moved aside first. New outputs and old ones,
// several at once, come out as where names can be exchanged, with nothing hidden left
// beside them, and a folder of the user's is still refused. A kernel without renameat2
// says ENOSYS, which glibc passes on as EINVAL.
TEST(HostileRender, OutputsWhereNamesCannotBeExchanged) {
  if (!testing_support::flagged_renames_can_fail()) GTEST_SKIP() << "this system cannot refuse a child renameat2";
  const std::vector<std::string> all = {"--png",   "p.png",   "--at",     "0", "--trace", "t.trace",
                                        "--video", "v.y4m",   "--frames", "F", "--to",    "100"};
  const std::vector<std::string> frames = {"--frames", "F", "--to", "100"};
  const auto old_outputs = [](const TempDir& dir) {
    earlier_frames(dir / "F");
    chmod((dir / "F").c_str(), 0750);
    write_file(dir / "p.png", "the user's old still", 0600);
    write_file(dir / "t.trace", "the user's old trace", 0604);
    write_file(dir / "v.y4m", "the user's old video", 0640);
  };
  const auto empty_folder = [](const TempDir& dir) { fs::create_directory(dir / "F"); };
  // The folder as the same run leaves it where names can be exchanged.
  const auto as_with_exchanges = [](const std::function<void(const TempDir&)>& before,
                                    const std::vector<std::string>& args) {
    return [=](const TempDir& dir, const Result& /*r*/) {
      TempDir reference("hostile-render-reference");
      if (before) before(reference);
      ASSERT_EQ(run(tool_launch(args, "", reference.path())).shell_status(), 0);
      EXPECT_EQ(snapshot(dir.path()), snapshot(reference.path()));
    };
  };
  const std::vector<Case> cases = {
      {.what = "a still, a trace, a video and frames, all new", .args = all, .after = as_with_exchanges({}, all)},
      {.what = "each over an old one, which keeps its bits",
       .before = old_outputs,
       .args = all,
       .after = as_with_exchanges(old_outputs, all)},
      {.what = "frames into an empty folder",
       .before = empty_folder,
       .args = frames,
       .after = as_with_exchanges(empty_folder, frames)},
      {.what = "a frames folder of the user's",
       .before = [](const TempDir& dir) {
         fs::create_directory(dir / "F");
         write_file(dir / "F/1.png", "a photo");
       },
       .args = all,
       .status = 2,
       .says = "orbiflux-render did not make it"},
  };
  const std::pair<int, const char*> refusals[] = {{EINVAL, "EINVAL"}, {EOPNOTSUPP, "EOPNOTSUPP"}};
  for (const auto& [err, name] : refusals) {
    std::vector<Case> refused = cases;
    for (Case& c : refused) {
      c.what += std::string(", renames with flags failing with ") + name;
      c.renames_fail_with = err;
    }
    run_cases(refused);
  }
}

// An output's owner and group: its file's, or its folder's.
std::pair<uid_t, gid_t> owner_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? std::pair{st.st_uid, st.st_gid} : std::pair{uid_t{0}, gid_t{0}};
}

// An output that replaces a file or a frames folder keeps its owner, group and bits where
// the system allows, as sed -i does: as root both; as another user the group where they
// are in it. What cannot be kept costs one warning line, and the output is written all
// the same. The tool runs as nobody (65534) with the group users (100) through setpriv,
// in a folder anyone may write.
TEST(HostileRender, AReplacedOutputKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other users takes root";
  const std::vector<std::string> all = {"--png", "p.png", "--at", "0", "--trace", "t.trace", "--frames", "F",
                                        "--to", "100"};
  const std::vector<std::string> still = {"--png", "p.png", "--at", "0"};
  const auto owned = [](uid_t uid, gid_t gid, mode_t mode) {
    return [=](const TempDir& dir) {
      chmod(dir.path().c_str(), 0777);
      write_file(dir / "p.png", "the user's old still", mode);
      write_file(dir / "t.trace", "the user's old trace", mode);
      earlier_frames(dir / "F");
      for (const char* name : {"p.png", "t.trace", "F"}) ASSERT_EQ(chown((dir / name).c_str(), uid, gid), 0);
      chmod((dir / "F").c_str(), mode | 0111);
    };
  };
  const auto now_owned = [](const std::vector<std::string>& names, uid_t uid, gid_t gid, mode_t mode) {
    return [=](const TempDir& dir, const Result& /*r*/) {
      for (const std::string& name : names) {
        EXPECT_EQ(owner_of(dir / name), std::pair(uid, gid)) << name;
        EXPECT_EQ(mode_of(dir / name), name == "F" ? mode | 0111 : mode) << name;
        EXPECT_TRUE(name != "p.png" || is_png(dir / name)) << "the old still is still there";
      }
      expect_names(dir, {"F", "p.png", "t.trace"});
    };
  };
  std::vector<Case> cases = {
      {.what = "as root, another user's files and folder",
       .before = owned(1234, 5678, 0640),
       .args = all,
       .after = now_owned({"F", "p.png", "t.trace"}, 1234, 5678, 0640)},
  };
  if (!tools::find_on_path("setpriv").empty()) {
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--groups=100", "--"};
    const std::string given_away = "(only root can give a file to another user)";
    cases.push_back({.what = "as nobody, their own file in a group they are in",
                     .before = owned(65534, 100, 0644),
                     .args = still,
                     .through = nobody,
                     .after = now_owned({"p.png"}, 65534, 100, 0644)});
    cases.push_back({.what = "as nobody, a group-shared file of root's",
                     .before = owned(0, 100, 0664),
                     .args = still,
                     .through = nobody,
                     .says = given_away,
                     .after = now_owned({"p.png"}, 65534, 100, 0664)});
    cases.push_back({.what = "as nobody, a group-shared frames folder of root's",
                     .before = owned(0, 100, 0664),
                     .args = {"--frames", "F", "--to", "100"},
                     .through = nobody,
                     .says = given_away,
                     .after = now_owned({"F"}, 65534, 100, 0664)});
    cases.push_back({.what = "as nobody, a file of root's in a group they are not in",
                     .before = owned(0, 0, 0666),
                     .args = still,
                     .through = nobody,
                     .says = given_away,
                     .after = now_owned({"p.png"}, 65534, 65534, 0666)});
  }
  run_cases(cases);
}

// A folder that may be written but not listed (a drop box, 0333) takes its outputs as any
// other: its commit journal can be written there, though no run can list it to settle it.
TEST(HostileRender, AFolderThatMayBeWrittenButNotListedTakesItsOutputs) {
  if (geteuid() != 0 || tools::find_on_path("setpriv").empty()) GTEST_SKIP() << "it takes root and setpriv";
  run_cases({{.what = "as nobody, into a drop box",
              .before = [](const TempDir& dir) { chmod(dir.path().c_str(), 0333); },
              .args = {"--trace", "t.trace", "--png", "p.png", "--at", "0", "--to", "100"},
              .through = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
              .after = [](const TempDir& dir, const Result& /*r*/) {
                EXPECT_TRUE(is_png(dir / "p.png"));
                expect_names(dir, {"p.png", "t.trace"});
              }}});
}

// Eight runs at once into one frames folder, then eight shorter ones over what they
// left: each succeeds or fails with one line, and each round leaves one complete folder,
// with no frame of the longer round in it, and nothing hidden beside it.
TEST(HostileRender, ConcurrentFramesRunsLeaveOneCompleteFolder) {
  TempDir dir("hostile-render");
  for (const char* to : {"3000", "1500"}) {
    SCOPED_TRACE(std::string("--to ") + to);
    const std::vector<std::string> args = {"--frames", "screens", "--to", to};
    TempDir reference("hostile-render-reference");
    ASSERT_EQ(run(tool_launch(args, "", reference.path())).shell_status(), 0);
    const std::map<std::string, std::string> complete = snapshot(reference / "screens");
    ASSERT_GT(complete.size(), 2U);

    std::vector<std::unique_ptr<Child>> runs;
    runs.reserve(8);
    for (int i = 0; i < 8; ++i) runs.push_back(std::make_unique<Child>(tool_launch(args, "", dir.path())));
    for (const std::unique_ptr<Child>& child : runs) {
      const Result r = child->finish(std::chrono::seconds(120));
      ASSERT_FALSE(r.hung);
      if (r.shell_status() == 0) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.shell_status(), 2) << r.describe();
        expect_one_clean_line("a run beside seven others", r.err, "cannot write screens");
      }
    }
    expect_names(dir, {"screens"});
    EXPECT_EQ(snapshot(dir / "screens"), complete);
  }
}

// Something else takes an output's place while the run writes: the run fails in one
// line, and the outputs it had put in place already are taken back. The trace goes to a
// FIFO read by the test, so the run waits there, every other output finished but none
// in place, until the change is made.
TEST(HostileRender, AnOutputReplacedDuringTheRunTakesTheOthersBack) {
  struct Change {
    std::string what;
    std::function<void(const TempDir&)> make;
    std::string says;
    std::string says_without_exchange;  // where the rename itself refuses it; empty: the same
    bool frames_new;  // no frames folder before the run: the run's own is taken back
  };
  const auto still_becomes_a_folder = [](const TempDir& dir) {
    fs::remove(dir / "p.png");
    fs::create_directory(dir / "p.png");
  };
  const std::string not_a_file = "cannot write p.png: it was replaced by something that is not a file";
  const std::string a_folder = "cannot write p.png: cannot rename the finished file into place: Is a directory";
  const Change changes[] = {
      {"the still's file becomes a folder", still_becomes_a_folder, not_a_file, a_folder, false},
      {"the still's file becomes a folder, the frames folder new", still_becomes_a_folder, not_a_file, a_folder, true},
      {"a file of the user's appears in the frames folder",
       [](const TempDir& dir) { write_file(dir / "F/notes.txt", "mine"); },
       "cannot write F: it changed while the frames were written: it holds notes.txt", "", false},
  };
  // Also where names cannot be exchanged, the old frames folder moved aside to make room.
  std::vector<int> refusals{0};
  if (testing_support::flagged_renames_can_fail()) refusals.push_back(EINVAL);
  for (const int refused : refusals) {
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what + (refused != 0 ? ", renames with flags failing" : ""));
      TempDir dir("hostile-render");
      if (!change.frames_new) {
        ASSERT_EQ(run(tool_launch({"--frames", "F", "--to", "300"}, "", dir.path())).shell_status(), 0);
      }
      write_file(dir / "p.png", "the user's old still");
      ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
      const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      Launch launch = tool_launch(
          {"--frames", "F", "--png", "p.png", "--at", "0", "--to", "20000", "--trace", "fifo"}, "", dir.path());
      launch.flagged_renames_fail_with = refused;
      Child child(launch);
      pollfd ready{reader, POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 60'000), 1) << "the trace never came";
      change.make(dir);
      const auto users = [&] {
        return std::pair{fs::exists(dir / "F") ? snapshot(dir / "F") : std::map<std::string, std::string>{},
                         describe(dir / "p.png")};
      };
      const auto changed = users();
      char buffer[65536];
      for (;;) {
        pollfd more{reader, POLLIN, 0};
        poll(&more, 1, 1000);
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN) || !child.running()) break;
      }
      close(reader);
      const Result r = child.finish(std::chrono::seconds(60));
      ASSERT_FALSE(r.hung);
      EXPECT_EQ(r.shell_status(), 2) << r.describe();
      const bool by_rename = refused != 0 && !change.says_without_exchange.empty();
      expect_one_clean_line(change.what, r.err, by_rename ? change.says_without_exchange : change.says);
      EXPECT_EQ(users(), changed) << "every name holds what it held before the run";
      expect_names(dir, change.frames_new ? std::vector<std::string>{"fifo", "p.png"}
                                          : std::vector<std::string>{"F", "fifo", "p.png"});
    }
  }
}

// The tests' build of the tool, which sends itself the signals the list names after the
// steps of its commit that it names ("2:19,4:9": SIGSTOP after step 2, SIGKILL after 4).
Launch stepped_launch(const std::vector<std::string>& args, const std::string& folder, const std::string& signals) {
  Launch launch = tool_launch(args, "", folder);
  launch.argv[0] = ORBIFLUX_RENDER_STEPS;
  launch.env["ORBIFLUX_COMMIT_SIGNALS"] = signals;
  return launch;
}

// A file, or a folder with what it holds, as a text to compare.
std::string state_of(const std::string& path) {
  std::string text = describe(path);
  if (!fs::is_directory(path)) return text;
  for (const auto& [name, what] : snapshot(path)) text.append("\n").append(name).append(": ").append(what);
  return text;
}

// A run whose commit fails takes back only what it put in place itself. Run A is stopped
// once its still (or its frames folder) is in place; run B writes the same output and
// succeeds; A's trace is then replaced by a folder, so A fails there and takes its
// outputs back: the output stays B's, not the old one A had set aside, and nothing is
// left beside it, and B has left A's commit alone. Also where A cannot exchange names,
// and moved the old folder aside.
TEST(HostileRender, ATakenBackOutputLeavesAnotherRunsInPlace) {
  struct Row {
    std::string what;
    std::string shared;  // the output both runs write
    std::vector<std::string> a_writes;
    std::vector<std::string> b_writes;  // empty: no run B
    int a_renames_fail_with = 0;        // Launch::flagged_renames_fail_with
  };
  const std::vector<std::string> still = {"--png", "p.png", "--at", "5000"};
  const std::vector<std::string> frames = {"--frames", "F", "--to", "200"};
  const std::vector<std::string> a_still = {"--png", "p.png", "--at", "0", "--trace", "t.trace", "--to", "100"};
  const std::vector<std::string> a_frames = {"--frames", "F", "--trace", "t.trace", "--to", "100"};
  std::vector<Row> rows = {
      {"another run writes the still meanwhile", "p.png", a_still, still},
      {"nobody else writes the still", "p.png", a_still, {}},
      {"another run writes the frames folder meanwhile", "F", a_frames, frames},
      {"nobody else writes the frames folder", "F", a_frames, {}},
  };
  if (testing_support::flagged_renames_can_fail()) {
    rows.push_back({"another run writes the frames folder meanwhile, A without exchanges", "F", a_frames, frames, EINVAL});
    rows.push_back({"nobody else writes the frames folder, A without exchanges", "F", a_frames, {}, EINVAL});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir("hostile-render");
    write_file(dir / "p.png", "the user's old still");
    write_file(dir / "t.trace", "the user's old trace");
    earlier_frames(dir / "F");
    std::string expected = state_of(dir / row.shared);
    if (!row.b_writes.empty()) {
      TempDir reference("hostile-render-reference");
      ASSERT_EQ(run(tool_launch(row.b_writes, "", reference.path())).shell_status(), 0);
      expected = state_of(reference / row.shared);
    }
    // Step 1 writes the journal, step 2 puts the first output in place.
    Launch launch_a = stepped_launch(row.a_writes, dir.path(), "2:" + std::to_string(SIGSTOP));
    launch_a.flagged_renames_fail_with = row.a_renames_fail_with;
    Child run_a(launch_a);
    ASSERT_TRUE(run_a.becomes_stopped(std::chrono::seconds(60))) << "run A never reached its commit";
    if (!row.b_writes.empty()) {
      const Result r = run(tool_launch(row.b_writes, "", dir.path()));
      ASSERT_EQ(r.shell_status(), 0) << r.describe();
      EXPECT_EQ(r.err, "") << "run B took the journal of run A, alive, for a killed run's";
    }
    fs::remove(dir / "t.trace");
    fs::create_directory(dir / "t.trace");
    run_a.signal(SIGCONT);
    const Result r = run_a.finish(std::chrono::seconds(60));
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.shell_status(), 2) << r.describe();
    // (Without exchanges, the rename over a folder is refused: "Is a directory".)
    expect_one_clean_line("run A", r.err, "cannot write t.trace: ");
    EXPECT_EQ(state_of(dir / row.shared), expected);
    EXPECT_TRUE(fs::is_directory(dir / "t.trace"));
    expect_names(dir, {"F", "p.png", "t.trace"});
  }
}

// A run killed at any step of its commit (SIGKILL: nothing of its own runs after it) leaves
// its outputs half in place, and the journal that names them. The next run that writes
// into the folder settles them before its own work, saying so in a line: all new where
// the commit was under way, all as before where it was being taken back (the trace's name
// became a folder while the run was stopped), and nothing hidden left beside them. Where
// names cannot be exchanged too, the old ones then replaced or moved aside.
TEST(HostileRender, ACommitKilledAtAnyStepIsSettledByTheNextRun) {
  struct Scenario {
    std::string what;
    std::function<void(const TempDir&)> before;
    std::vector<std::string> args;
    std::vector<int> kill_after;  // the steps to kill it after, each in a run of its own
    // Done while the run is stopped after step 1 (its journal written), so that its
    // commit fails and is taken back; none: the commit goes through.
    std::function<void(const TempDir&)> while_stopped;
  };
  const auto old_outputs = [](const TempDir& dir) {
    earlier_frames(dir / "F");
    write_file(dir / "p.png", "the user's old still", 0600);
    write_file(dir / "t.trace", "the user's old trace", 0640);
  };
  const auto trace_becomes_a_folder = [](const TempDir& dir) {
    fs::remove(dir / "t.trace");
    fs::create_directory(dir / "t.trace");
  };
  // Steps: the journal written, each output in place, each settled, the journal removed;
  // taken back, after the failed output the journal turned back, those before it taken
  // back, the journal removed.
  const std::vector<Scenario> scenarios = {
      {"a frames folder, a still and a trace over old ones", old_outputs,
       {"--frames", "F", "--png", "p.png", "--at", "0", "--trace", "t.trace", "--to", "100"},
       {1, 2, 3, 4, 5, 6, 7, 8}, {}},
      {"a still and a trace, both new", {}, {"--png", "p.png", "--at", "0", "--trace", "t.trace", "--to", "100"},
       {1, 2, 3, 4, 5, 6}, {}},
      {"a still and a trace over old ones, taken back", old_outputs,
       {"--png", "p.png", "--at", "0", "--trace", "t.trace", "--to", "100"}, {3, 4, 5}, trace_becomes_a_folder},
  };
  std::vector<int> refusals{0};
  if (testing_support::flagged_renames_can_fail()) refusals.push_back(EINVAL);
  for (const int refused : refusals) {
    for (const Scenario& scenario : scenarios) {
      // Without exchanges a replaced file is gone at once, and cannot be taken back.
      if (refused != 0 && scenario.while_stopped) continue;
      for (const int step : scenario.kill_after) {
        SCOPED_TRACE(scenario.what + ", killed after step " + std::to_string(step) +
                     (refused != 0 ? ", renames with flags failing" : ""));
        TempDir dir("hostile-render");
        if (scenario.before) scenario.before(dir);
        std::string signals = std::to_string(step) + ":" + std::to_string(SIGKILL);
        if (scenario.while_stopped) signals.insert(0, "1:" + std::to_string(SIGSTOP) + ",");
        Launch launch = stepped_launch(scenario.args, dir.path(), signals);
        launch.flagged_renames_fail_with = refused;
        Child killed(launch);
        std::map<std::string, std::string> expected;
        if (scenario.while_stopped) {
          ASSERT_TRUE(killed.becomes_stopped(std::chrono::seconds(60))) << "it never reached its commit";
          scenario.while_stopped(dir);
          // What the user has, without what the run has made beside it so far.
          for (const auto& [name, what] : snapshot(dir.path())) {
            if (name[0] != '.') expected[name] = what;
          }
          killed.signal(SIGCONT);
        } else {
          TempDir reference("hostile-render-reference");
          if (scenario.before) scenario.before(reference);
          Launch whole = tool_launch(scenario.args, "", reference.path());
          whole.flagged_renames_fail_with = refused;
          ASSERT_EQ(run(whole).shell_status(), 0);
          expected = snapshot(reference.path());
        }
        const Result k = killed.finish(std::chrono::seconds(60));
        ASSERT_FALSE(k.hung);
        ASSERT_EQ(k.shell_status(), 128 + SIGKILL) << k.describe();

        Launch next = tool_launch({"--trace", "o.trace", "--to", "10"}, "", dir.path());
        next.flagged_renames_fail_with = refused;
        const Result r = run(next);
        EXPECT_EQ(r.shell_status(), 0) << r.describe();
        const bool journal_left = step < scenario.kill_after.back();
        if (!journal_left) {
          EXPECT_EQ(r.err, "");
        } else {
          expect_one_clean_line("the next run", r.err,
                                scenario.while_stopped ? "they hold what they held before it again: " + dir / "p.png"
                                                       : "they are its new ones now: ");
        }
        std::map<std::string, std::string> left = snapshot(dir.path());
        EXPECT_EQ(left.erase("o.trace"), 1U);
        EXPECT_EQ(left, expected);
      }
    }
  }
  // A file of the user's that only has a journal's name is none of the tool's. One of the
  // tool's naming cut short before its first line, as a run killed while it wrote one
  // under its name leaves it where the system has no unnamed files, goes: no rename came
  // before it.
  const auto journal_named = [](const TempDir& dir, const std::string& text) {
    const std::string path = tools::temp_name_beside(dir / "orbiflux-render", "journal");
    write_file(path, text);
    return fs::path(path).filename().string();
  };
  run_cases({{.what = "a file named like a journal",
              .before = [](const TempDir& dir) { write_file(dir / ".orbiflux-render.journal-notes", "mine"); },
              .args = {"--trace", "t.trace", "--to", "10"},
              .after = [](const TempDir& dir, const Result& /*r*/) {
                EXPECT_EQ(file_contents(dir / ".orbiflux-render.journal-notes"), "mine");
                expect_names(dir, {".orbiflux-render.journal-notes", "t.trace"});
              }},
             {.what = "journals cut short before their first line was whole",
              .before = [&](const TempDir& dir) {
                journal_named(dir, "");
                journal_named(dir, "orbiflux-render comm");
              },
              .args = {"--trace", "t.trace", "--to", "10"},
              .after = [](const TempDir& dir, const Result& /*r*/) { expect_names(dir, {"t.trace"}); }},
             {.what = "a file of the tool's naming that is no journal",
              .before = [&](const TempDir& dir) { write_file(dir / "keep", journal_named(dir, "mine")); },
              .args = {"--trace", "t.trace", "--to", "10"},
              .after = [](const TempDir& dir, const Result& /*r*/) {
                EXPECT_EQ(dir.names().size(), 3U) << "the file that is no journal stays";
              }}});
}

// A frames folder in an overlay file system's lower layer, as in a container's image,
// cannot be renamed (EXDEV): its files are moved aside instead and the new folder renamed
// over the emptied one, which comes out as on an ordinary folder. Taken back when a later
// output fails, the old folder is whole again; killed after any step of that commit, the
// next run settles it. A folder of the user's there is still refused.
TEST(HostileRender, FramesInAnOverlaysLowerLayerAreReplaced) {
  if (!testing_support::overlays_can_be_mounted()) {
    GTEST_SKIP() << "cannot mount an overlay here (it takes root, overlayfs and a mount namespace)";
  }
  struct Row {
    std::string what;
    std::function<void(const std::string&)> lower;  // what the lower layer holds
    int kill_after = 0;  // a step to kill the run after, for the next run to settle; 0: none
    bool still_becomes_a_folder = false;  // while the run is stopped once the folder is in place
    int status = 0;
    std::string says{};
  };
  const std::vector<std::string> args = {"--frames", "F", "--png", "p.png", "--at", "0", "--to", "100"};
  const auto old_outputs = [](const std::string& dir) {
    earlier_frames(dir + "/F");
    write_file(dir + "/p.png", "the user's old still");
  };
  std::vector<Row> rows = {
      {"an earlier run's frames folder", old_outputs},
      {"an empty folder", [](const std::string& dir) { fs::create_directory(dir + "/F"); }},
      {"a folder of the user's",
       [](const std::string& dir) {
         fs::create_directory(dir + "/F");
         write_file(dir + "/F/1.png", "a photo");
       },
       0, false, 2, "orbiflux-render did not make it"},
      {"taken back when the still's name becomes a folder", old_outputs, 0, true, 2,
       "cannot write p.png: it was replaced by something that is not a file"},
  };
  // Steps: the journal written, the folder in place, the still in place, each settled.
  for (int step = 2; step <= 5; ++step) rows.push_back({"killed after step " + std::to_string(step), old_outputs, step});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir lower("hostile-render-lower");
    row.lower(lower.path());
    const testing_support::Overlay overlay(lower.path());
    const std::string dir = overlay.outside();
    std::map<std::string, std::string> before = snapshot(dir);
    TempDir reference("hostile-render-reference");  // the same run on an ordinary folder
    row.lower(reference.path());
    run(tool_launch(args, "", reference.path()));
    const auto in_overlay = [&](const std::vector<std::string>& tool_args, const std::string& signals) {
      Launch launch = stepped_launch(tool_args, overlay.inside(), signals);
      launch.mounts_of = overlay.holder();
      return launch;
    };

    std::string signals;
    if (row.kill_after != 0) signals = std::to_string(row.kill_after) + ":" + std::to_string(SIGKILL);
    if (row.still_becomes_a_folder) signals = "2:" + std::to_string(SIGSTOP);
    Child child(in_overlay(args, signals));
    if (row.still_becomes_a_folder) {
      ASSERT_TRUE(child.becomes_stopped(std::chrono::seconds(60))) << "it never put the folder in place";
      fs::remove(dir + "/p.png");
      fs::create_directory(dir + "/p.png");
      before["p.png"] = describe(dir + "/p.png");
      child.signal(SIGCONT);
    }
    const Result r = child.finish(std::chrono::seconds(60));
    ASSERT_FALSE(r.hung);
    if (row.kill_after != 0) {
      ASSERT_EQ(r.shell_status(), 128 + SIGKILL) << r.describe();
      const Result next = run(in_overlay({"--trace", "o.trace", "--to", "10"}, ""));
      EXPECT_EQ(next.shell_status(), 0) << next.describe();
      expect_one_clean_line("the next run", next.err, "they are its new ones now");
      std::map<std::string, std::string> left = snapshot(dir);
      EXPECT_EQ(left.erase("o.trace"), 1U);
      EXPECT_EQ(left, snapshot(reference.path()));
      continue;
    }
    EXPECT_EQ(r.shell_status(), row.status) << r.describe();
    if (row.says.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      expect_one_clean_line(row.what, r.err, row.says);
    }
    EXPECT_EQ(snapshot(dir), row.status == 0 ? snapshot(reference.path()) : before);
  }
}

// A file size limit, a full device or too little memory: one line with the system's own
// reason, exit status 2, and none of the run's outputs in place, those that could be
// written included. A CPU time limit is the same but for its status, 128 + SIGXCPU.
TEST(HostileRender, ResourcesRunningOutFailWithTheSystemsReason) {
  TempDir devices("hostile-devices");
  const std::string full = own_device(devices, "full", 7);
  const std::string too_large = "File too large";
  const std::string no_space = "No space left on device";
  std::vector<Case> cases = {
      {.what = "a video past the file size limit",
       .args = {"--video", "v.y4m", "--to", "1000"},
       .shell = "ulimit -f 200;",
       .status = 2,
       .says = too_large},
      {.what = "a trace past the file size limit",
       .args = {"--trace", "t.trace"},
       .shell = "ulimit -f 20;",
       .status = 2,
       .says = too_large},
      {.what = "frames past the file size limit",
       .args = {"--frames", "F", "--to", "3000"},
       .shell = "ulimit -f 2;",
       .status = 2,
       .says = too_large},
      {.what = "a still past the file size limit",
       .args = {"--png", "p.png", "--at", "0", "--scale", "4"},
       .shell = "ulimit -f 2;",
       .status = 2,
       .says = too_large},
      {.what = "a still to a full device", .args = {"--png", full, "--at", "0"}, .status = 2, .says = no_space},
      {.what = "a video to a full device",
       .before = [&](const TempDir& dir) { fs::create_symlink(full, dir / "full.y4m"); },
       .args = {"--video", "full.y4m", "--to", "100"},
       .status = 2,
       .says = no_space},
      {.what = "a still written, a trace to a full device",
       .args = {"--png", "ok.png", "--at", "100", "--trace", full},
       .status = 2,
       .says = no_space},
      {.what = "frames written, a trace to a full device",
       .before = [](const TempDir& dir) { earlier_frames(dir / "F"); },
       .args = {"--frames", "F", "--to", "500", "--trace", full},
       .status = 2,
       .says = no_space},
      {.what = "a still written, the chapters to a full device",
       .args = {"--png", "ok.png", "--at", "100", "--chapters"},
       .shell = "exec >" + full + ";",
       .status = 2,
       .says = "cannot write to standard output: " + no_space},
      {.what = "a video written, a still to a full device",
       .args = {"--video", "v.y4m", "--to", "500", "--png", full, "--at", "0"},
       .status = 2,
       .says = no_space},
      {.what = "a still and a trace written, frames past the file size limit",
       .before = [](const TempDir& dir) { write_file(dir / "t.trace", "the user's old trace"); },
       .args = {"--png", "ok.png", "--at", "100", "--trace", "t.trace", "--frames", "F", "--to", "3000"},
       .shell = "ulimit -f 2;",
       .status = 2,
       .says = too_large},
  };
  // The whole show's frames take seconds of CPU time; SIGXCPU comes after one.
  cases.push_back({.what = "frames past a CPU time limit",
                   .before = [](const TempDir& dir) { earlier_frames(dir / "F"); },
                   .args = {"--frames", "F", "--scale", "2"},
                   .shell = "ulimit -S -t 1;",
                   .status = 128 + SIGXCPU,
                   .says = "orbiflux-render: CPU time limit exceeded; nothing was written"});
  if (!kSanitized) {
    cases.push_back({.what = "a video larger than memory",
                     .args = {"--video", "v.y4m", "--scale", "16", "--to", "100"},
                     .shell = "ulimit -v 16000;",
                     .status = 2,
                     .says = "insufficient memory"});
  }
  run_cases(cases);
  EXPECT_TRUE(is_device(full)) << full << " was replaced by a file";
}

// Whether the process is asleep opening a FIFO that has no reader yet.
bool waits_for_a_reader(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  wchan >> where;
  return where.find("fifo") != std::string::npos || where.find("partner") != std::string::npos;
}

// A stop request while the tool waits for a FIFO's reader ends it as anywhere else: 128
// plus the signal, one line, the FIFO still a FIFO and nothing else left.
TEST(HostileRender, AStopWhileWaitingForAFifoReaderEndsLikeAnyStop) {
  struct Stop {
    std::vector<std::string> args;
    int signal;
  };
  const Stop stops[] = {
      {{"--trace", "fifo"}, SIGINT},
      {{"--png", "fifo", "--at", "0"}, SIGTERM},
      {{"--video", "fifo.y4m", "--trace", "t.trace"}, SIGHUP},
      {{"--trace", "fifo"}, SIGQUIT},
      {{"--png", "fifo", "--at", "0"}, SIGUSR1},
      {{"--video", "fifo.y4m", "--trace", "t.trace"}, SIGRTMIN},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.args[0]);
    TempDir dir("hostile-render");
    const std::string fifo = dir / (stop.args[1]);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Child child(tool_launch(stop.args, "", dir.path()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waits_for_a_reader(child.pid()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On failure the Child goes with the test's return, killed and reaped by its destructor.
    ASSERT_TRUE(waits_for_a_reader(child.pid())) << "never waited for the FIFO's reader";
    child.signal(stop.signal);
    const Result r = child.finish(std::chrono::seconds(30));
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.shell_status(), 128 + stop.signal) << r.describe();
    EXPECT_EQ(r.err, "orbiflux-render: interrupted; nothing was written\n");
    struct stat st {};
    EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    expect_names(dir, {stop.args[1]});
  }
}

// The names in a folder that begin with a dot: what a run may have left hidden there.
std::vector<std::string> hidden_in(const std::string& folder) {
  std::vector<std::string> hidden = testing_support::names_in(folder);
  std::erase_if(hidden, [](const std::string& name) { return name.front() != '.'; });
  return hidden;
}

// A run in the middle of its show with every output open: its video goes to the FIFO
// dir/fifo.y4m, which is read until the first of it comes (a frame or two fill the
// buffer it is written through) and then no more, so that the run soon waits there.
class RunUnderWay {
 public:
  RunUnderWay(const TempDir& dir, const Launch& launch) {
    const std::string fifo = dir / "fifo.y4m";
    if (access(fifo.c_str(), F_OK) != 0) mkfifo(fifo.c_str(), 0644);
    reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    child_ = std::make_unique<Child>(launch);
    pollfd ready{reader_, POLLIN, 0};
    under_way_ = reader_ >= 0 && poll(&ready, 1, 60'000) == 1;
  }
  ~RunUnderWay() {
    if (reader_ >= 0) close(reader_);
  }
  RunUnderWay(const RunUnderWay&) = delete;
  RunUnderWay& operator=(const RunUnderWay&) = delete;

  bool under_way() const { return under_way_; }
  Child& child() { return *child_; }
  // Waits for the end of a run that was stopped or killed, the FIFO left unread.
  Result finish() { return child_->finish(std::chrono::seconds(60)); }
  // Reads the rest of the video, so that the run goes on to its end, and waits for that.
  Result finish_reading() {
    char buffer[65536];
    for (;;) {
      pollfd more{reader_, POLLIN, 0};
      poll(&more, 1, 1000);
      const ssize_t n = read(reader_, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN) || !child_->running()) break;
    }
    return finish();
  }

 private:
  int reader_ = -1;
  std::unique_ptr<Child> child_;
  bool under_way_ = false;
};

// The environment of a run that is to end by a crash signal's own action: a sanitizer
// in this build would catch SIGSEGV, SIGBUS and SIGFPE to report them and exit instead.
testing_support::Env crash_signals_unhandled() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr ? std::string(asan) + ":" : "";
  options += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
  return {{"ASAN_OPTIONS", options}};
}

// Every signal that would end a run asks it to stop, as Ctrl+C does: one line, 128 plus
// the signal, every output as it was and nothing left beside them. A crash removes what
// the run was writing under hidden names and ends it by its own signal, as unhandled.
// Each comes in the middle of the show with every output open, over old ones; where the
// system has no unnamed files, each file is written under a hidden name too. A signal
// the run was started ignoring (nohup's SIGHUP, a background job's SIGINT and SIGQUIT)
// stays ignored.
TEST(HostileRender, EverySignalThatWouldEndARunLeavesNothing) {
  const std::vector<int> stops = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,   SIGUSR1,  SIGUSR2,      SIGXCPU,  SIGVTALRM,
                                  SIGPROF, SIGALRM, SIGIO,  SIGPWR,    SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  const std::vector<int> crashes = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
  std::vector<int> refusals{0};
  if (testing_support::unnamed_files_can_fail()) refusals.push_back(EOPNOTSUPP);
  const std::vector<std::string> args = {"--frames", "F",       "--png",   "p.png",    "--at", "4000",
                                         "--trace",  "t.trace", "--video", "fifo.y4m", "--to", "5000"};
  const auto old_outputs = [](const TempDir& dir) {
    earlier_frames(dir / "F");
    write_file(dir / "p.png", "the user's old still");
    write_file(dir / "t.trace", "the user's old trace");
    mkfifo((dir / "fifo.y4m").c_str(), 0644);
  };
  for (const int refused : refusals) {
    for (const bool crash : {false, true}) {
      for (const int signal : crash ? crashes : stops) {
        SCOPED_TRACE(std::string(strsignal(signal)) + (refused != 0 ? ", without unnamed files" : ""));
        TempDir dir("hostile-render");
        old_outputs(dir);
        const std::map<std::string, std::string> before = snapshot(dir.path());
        Launch launch = tool_launch(args, "", dir.path());
        launch.unnamed_files_fail_with = refused;
        launch.no_core_file = true;
        launch.env = crash_signals_unhandled();
        RunUnderWay run(dir, launch);
        ASSERT_TRUE(run.under_way()) << "the video never came";
        // The frames folder, and without unnamed files the still and the trace.
        if (refused != 0) {
          EXPECT_EQ(hidden_in(dir.path()).size(), 3U);
        } else {
          EXPECT_GE(hidden_in(dir.path()).size(), 1U);
        }
        run.child().signal(signal);
        const Result r = run.finish();
        ASSERT_FALSE(r.hung);
        if (crash) {
          EXPECT_TRUE(!r.exited && r.status == signal) << r.describe();
          EXPECT_EQ(r.err, "");
        } else {
          EXPECT_TRUE(r.exited && r.status == 128 + signal) << r.describe();
          EXPECT_EQ(r.err, signal == SIGXCPU ? "orbiflux-render: CPU time limit exceeded; nothing was written\n"
                                             : "orbiflux-render: interrupted; nothing was written\n");
        }
        EXPECT_EQ(snapshot(dir.path()), before);
      }
    }
  }
  TempDir dir("hostile-render");
  RunUnderWay run(dir, tool_launch(args, "trap '' HUP INT QUIT;", dir.path()));
  ASSERT_TRUE(run.under_way()) << "the video never came";
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) run.child().signal(signal);
  const Result r = run.finish_reading();
  EXPECT_EQ(r.shell_status(), 0) << r.describe();
  expect_names(dir, {"F", "fifo.y4m", "p.png", "t.trace"});
}

// What a killed run leaves in dir: SIGKILL comes while it is under way, its outputs all
// open; by default on a system without unnamed files, so each file is under a hidden
// name too.
void leave_killed_run(const TempDir& dir, const std::vector<std::string>& args,
                      int unnamed_files_fail_with = EOPNOTSUPP) {
  Launch launch = tool_launch(args, "", dir.path());
  launch.unnamed_files_fail_with = unnamed_files_fail_with;
  RunUnderWay run(dir, launch);
  ASSERT_TRUE(run.under_way()) << "the video never came";
  run.child().signal(SIGKILL);
  EXPECT_EQ(run.finish().shell_status(), 128 + SIGKILL);
}

// A run killed with its outputs ready but before its journal is written has put nothing
// in place: the old outputs stay as they were, and the next run removes all it made
// beside them, the folder made for an old frames folder included.
TEST(HostileRender, ARunKilledBeforeItsJournalLeavesTheOldOutputsAndNothingHidden) {
  TempDir dir("hostile-render");
  earlier_frames(dir / "F");
  write_file(dir / "p.png", "the user's old still", 0600);
  write_file(dir / "t.trace", "the user's old trace", 0640);
  const std::map<std::string, std::string> before = snapshot(dir.path());
  const std::vector<std::string> args = {"--frames", "F",       "--png", "p.png", "--at", "0",
                                         "--trace",  "t.trace", "--to",  "100"};
  const Result k = run(stepped_launch(args, dir.path(), "0:" + std::to_string(SIGKILL)));
  ASSERT_EQ(k.shell_status(), 128 + SIGKILL) << k.describe();
  const std::vector<std::string> hidden = hidden_in(dir.path());
  EXPECT_TRUE(std::any_of(hidden.begin(), hidden.end(), [](const std::string& name) {
    return tools::is_temp_name(name, tools::OutputFolder::kAsideTag);
  })) << "the killed run had made the folder for the old frames folder";

  const Result r = run(tool_launch({"--trace", "o.trace", "--to", "10"}, "", dir.path()));
  EXPECT_EQ(r.shell_status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  std::map<std::string, std::string> left = snapshot(dir.path());
  EXPECT_EQ(left.erase("o.trace"), 1U);
  EXPECT_EQ(left, before);
}

// The next run in a folder removes what runs killed there left under hidden names
// (SIGKILL, the OOM killer and a power cut let no run remove its own), and nothing that
// is not provably theirs: an entry of another owner, a name that only looks like one
// of theirs, a link or a folder where a file was, a file where a frames folder was, a
// frames folder that holds a file of the user's. A run still writing keeps its own, and
// ends as if alone. Where the system makes unnamed files, a killed run leaves nothing of
// its files at all, only the frames folder it was building.
TEST(HostileRender, TheNextRunRemovesWhatKilledRunsLeftAndNothingElse) {
  if (!testing_support::unnamed_files_can_fail()) GTEST_SKIP() << "this system cannot refuse a child O_TMPFILE";
  const std::vector<std::string> killed = {"--frames", "F",       "--png",   "p.png",    "--at", "4000",
                                           "--trace",  "t.trace", "--video", "fifo.y4m", "--to", "5000"};
  const std::vector<std::string> killed_long = {
      "--frames", std::string(255, 'f'), "--png",   std::string(251, 'p') + ".png", "--at", "4000",
      "--trace",  std::string(249, 't') + ".trace", "--video", "fifo.y4m",          "--to", "5000"};
  // Makes what is in the folder beside the killed run's leftovers (the names given, one
  // a frames folder's, two files') and returns every name that must still be there.
  struct Row {
    std::string what;
    std::function<std::vector<std::string>(const TempDir&, const std::vector<std::string>&)> make;
    std::vector<std::string> args;
  };
  const auto folder_of = [](const TempDir& dir, const std::vector<std::string>& left) {
    const auto is_folder = [&](const std::string& name) { return fs::is_directory(dir / name); };
    return *std::find_if(left.begin(), left.end(), is_folder);
  };
  const auto files_of = [](const TempDir& dir, const std::vector<std::string>& left) {
    std::vector<std::string> files;
    std::copy_if(left.begin(), left.end(), std::back_inserter(files),
                 [&](const std::string& name) { return fs::is_regular_file(dir / name); });
    return files;
  };
  std::vector<Row> rows = {
      {.what = "a killed run's temporaries",
       .make = [](const TempDir&, const std::vector<std::string>&) { return std::vector<std::string>{}; },
       .args = killed},
      {.what = "a killed run's temporaries of names 255 bytes long",
       .make = [](const TempDir&, const std::vector<std::string>&) { return std::vector<std::string>{}; },
       .args = killed_long},
      {.what = "names that only look like a temporary's",
       .make =
           [](const TempDir& dir, const std::vector<std::string>& /*left*/) {
             std::vector<std::string> alike = {".p.png.tmp-abcdef", ".p.png.tmp-ABCDEFGH", ".t.trace.tmp-ABCDEFGH.bak",
                                               "p.png.tmp-ABCDEFGH", ".t.trace.tmp-ABCDEFGHIJ"};
             for (const std::string& name : alike) write_file(dir / name, "the user's");
             fs::create_directory(dir / ".F.fr.tmp-ABCDEFGH");
             write_file(dir / ".F.fr.tmp-ABCDEFGH/.orbiflux-frames", "made by orbiflux-render\n");
             alike.emplace_back(".F.fr.tmp-ABCDEFGH");
             return alike;
           },
       .args = killed},
      {.what = "a link, a folder and a file where temporaries were",
       .make =
           [&](const TempDir& dir, const std::vector<std::string>& left) {
             const std::vector<std::string> files = files_of(dir, left);
             const std::string folder = folder_of(dir, left);
             write_file(dir / "photo.png", "a photo");
             fs::remove(dir / files[0]);
             fs::create_symlink("photo.png", dir / files[0]);
             fs::remove(dir / files[1]);
             fs::create_directory(dir / files[1]);
             write_file(dir / (files[1] + "/mine"), "the user's");
             fs::remove_all(dir / folder);
             write_file(dir / folder, "the user's");
             std::vector<std::string> kept = left;
             kept.emplace_back("photo.png");
             return kept;
           },
       .args = killed},
      {.what = "a killed run's frames folder that the user put a file in",
       .make =
           [&](const TempDir& dir, const std::vector<std::string>& left) {
             write_file(dir / (folder_of(dir, left) + "/notes.txt"), "mine");
             return std::vector<std::string>{folder_of(dir, left)};
           },
       .args = killed},
  };
  if (geteuid() == 0) {
    rows.push_back({.what = "a killed run's temporaries of another owner",
                    .make =
                        [](const TempDir& dir, const std::vector<std::string>& left) {
                          for (const std::string& name : left) {
                            EXPECT_EQ(lchown((dir / name).c_str(), 12345, 12345), 0);
                            if (fs::is_directory(dir / name)) {
                              for (const auto& e : fs::directory_iterator(dir / name)) {
                                EXPECT_EQ(lchown(e.path().c_str(), 12345, 12345), 0);
                              }
                            }
                          }
                          return left;
                        },
                    .args = killed});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir("hostile-render");
    leave_killed_run(dir, row.args);
    const std::vector<std::string> left = hidden_in(dir.path());
    ASSERT_EQ(left.size(), 3U) << "a frames folder, a still and a trace under hidden names";
    std::vector<std::string> kept = row.make(dir, left);
    const std::map<std::string, std::string> before = snapshot(dir.path());
    ASSERT_EQ(run(tool_launch({"--trace", "next.trace", "--to", "10"}, "", dir.path())).shell_status(), 0);
    kept.insert(kept.end(), {"fifo.y4m", "next.trace"});
    std::sort(kept.begin(), kept.end());
    expect_names(dir, kept);
    // What stays is as it was.
    for (const auto& [name, what] : snapshot(dir.path())) {
      if (name != "next.trace") {
        EXPECT_EQ(what, before.at(name)) << name;
      }
    }
  }

  // Where the system makes unnamed files, nothing of a killed run's files is left at all.
  TempDir dir("hostile-render");
  const int unnamed = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    close(unnamed);
    leave_killed_run(dir, killed, 0);
    EXPECT_EQ(hidden_in(dir.path()).size(), 1U) << "a killed run's files were named";
    ASSERT_EQ(run(tool_launch({"--trace", "next.trace", "--to", "10"}, "", dir.path())).shell_status(), 0);
    fs::remove(dir / "next.trace");
  }

  Launch launch = tool_launch(killed, "", dir.path());
  launch.unnamed_files_fail_with = EOPNOTSUPP;
  RunUnderWay live(dir, launch);
  ASSERT_TRUE(live.under_way()) << "the video never came";
  const std::vector<std::string> writing = hidden_in(dir.path());
  ASSERT_EQ(run(tool_launch({"--trace", "next.trace", "--to", "10"}, "", dir.path())).shell_status(), 0);
  EXPECT_EQ(hidden_in(dir.path()), writing) << "a live run's temporaries went";
  EXPECT_EQ(live.finish_reading().shell_status(), 0);
  expect_names(dir, {"F", "fifo.y4m", "next.trace", "p.png", "t.trace"});
  EXPECT_TRUE(is_png(dir / "p.png"));
}

// A name as long as the file system allows is written as any other, new or over an old
// output, also where the system has no unnamed files and where names cannot be
// exchanged: its hidden temporary, 14 bytes longer, has its name cut to a prefix and a
// hash where it would not fit. A name longer than that is refused before any work.
TEST(HostileRender, NamesAsLongAsTheSystemAllowsAreWritten) {
  const std::string trace = output_of({"--trace", "-", "--to", "100"});
  const auto named = [](std::size_t bytes, char c, const std::string& ending) {
    return std::string(bytes - ending.size(), c) + ending;
  };
  std::vector<int> unnamed_refusals{0};
  if (testing_support::unnamed_files_can_fail()) unnamed_refusals.push_back(EOPNOTSUPP);
  std::vector<int> rename_refusals{0};
  if (testing_support::flagged_renames_can_fail()) rename_refusals.push_back(EINVAL);
  std::vector<Case> cases;
  for (const std::size_t bytes : {241, 242, 250, 255}) {
    const std::string t = named(bytes, 't', ".trace");
    const std::string p = named(bytes, 'p', ".png");
    const std::string v = named(bytes, 'v', ".y4m");
    const std::string f = named(bytes, 'f', "");
    const std::vector<std::string> args = {"--trace", t, "--png",    p, "--at", "0",
                                           "--video", v, "--frames", f, "--to", "100"};
    const auto written = [=](const TempDir& dir, const Result& /*r*/) {
      EXPECT_EQ(file_contents(dir / t), trace);
      EXPECT_TRUE(is_png(dir / p));
      EXPECT_EQ(file_contents(dir / v).rfind("YUV4MPEG2 W640 H480", 0), 0U);
      EXPECT_EQ(testing_support::names_in(dir / f), (std::vector<std::string>{".orbiflux-frames", "000000.png"}));
      expect_names(dir, {f, p, t, v});
    };
    const auto old_outputs = [=](const TempDir& dir) {
      for (const std::string& name : {t, p, v}) write_file(dir / name, "the user's old output");
      earlier_frames(dir / f);
    };
    for (const int unnamed : unnamed_refusals) {
      for (const int renames : rename_refusals) {
        const std::string on = std::to_string(bytes) + " bytes" + (unnamed != 0 ? ", without unnamed files" : "") +
                               (renames != 0 ? ", without exchanges" : "");
        cases.push_back({.what = "names of " + on,
                         .args = args,
                         .renames_fail_with = renames,
                         .unnamed_files_fail_with = unnamed,
                         .after = written});
        cases.push_back({.what = "names of " + on + ", over old outputs",
                         .before = old_outputs,
                         .args = args,
                         .renames_fail_with = renames,
                         .unnamed_files_fail_with = unnamed,
                         .after = written});
      }
    }
  }
  if (!tools::find_on_path("ffmpeg").empty()) {
    const std::string v = named(255, 'v', ".mp4");
    cases.push_back({.what = "an ffmpeg video's name of 255 bytes",
                     .args = {"--video", v, "--to", "100"},
                     .after = [=](const TempDir& dir, const Result& /*r*/) {
                       EXPECT_GT(fs::file_size(dir / v), 0U);
                       expect_names(dir, {v});
                     }});
  }
  cases.push_back({.what = "a name of 256 bytes",
                   .args = {"--trace", named(256, 't', ".trace"), "--to", "100"},
                   .status = 2,
                   .says = "cannot write " + named(256, 't', ".trace") + ": File name too long"});
  run_cases(cases);
}

// Whether a process has folder as its working folder: ffmpeg, which a killed run leaves
// running until its input ends, has the run's.
bool something_runs_in(const std::string& folder) {
  std::error_code ec;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", ec)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(process.path() / "cwd", ec) == folder) return true;
  }
  return false;
}

// Runs of every kind, half of them over old outputs, each sent SIGINT, SIGTERM, SIGHUP,
// SIGQUIT or SIGKILL at a random moment of its length or let be, each followed by a
// plain run in its folder. A run ends with a status its signal allows, and its outputs
// are all as they were before it or all as an uninterrupted run writes them (one killed
// in its commit: once the plain run has settled it); one stopped leaves nothing hidden,
// and what one killed leaves the plain run removes, for good (also once what the killed
// run started has ended). A signal that comes before the tool has set up its handlers ends it as it would end any program,
// with nothing made yet. ORBIFLUX_SOAK_SEED replays a soak and ORBIFLUX_SOAK_RUNS sets
// its length; a slow build stops early, once 90 s have gone.
TEST(HostileRender, RunsStoppedOrKilledAtRandomLeaveNothing) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::microseconds;
  const auto setting = [](const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::stoull(value) : fallback;
  };
  const std::uint64_t seed = setting("ORBIFLUX_SOAK_SEED", std::random_device{}());
  const std::uint64_t runs = setting("ORBIFLUX_SOAK_RUNS", 300);
  SCOPED_TRACE("ORBIFLUX_SOAK_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);

  struct Kind {
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  };
  std::vector<Kind> kinds = {
      {{"--png", "p.png", "--at", "3000"}, {"p.png"}},
      {{"--trace", "t.trace", "--to", "8000"}, {"t.trace"}},
      {{"--video", "v.y4m", "--to", "1500"}, {"v.y4m"}},
      {{"--video", "v.y4m", "--from", "30000", "--to", "31500"}, {"v.y4m"}},
      {{"--frames", "F", "--to", "2500"}, {"F"}},
      {{"--frames", "F", "--from", "40000", "--to", "41500"}, {"F"}},
      {{"--trace", "t.trace", "--png", "p.png", "--at", "500", "--video", "v.y4m", "--frames", "F", "--to", "1500"},
       {"F", "p.png", "t.trace", "v.y4m"}},
  };
  // Of ffmpeg's formats, those it writes the same way every time.
  if (!tools::find_on_path("ffmpeg").empty()) {
    kinds.push_back({{"--video", "v.mp4", "--to", "600"}, {"v.mp4"}});
    kinds.push_back({{"--video", "v.gif", "--fps", "25", "--to", "800"}, {"v.gif"}});
    kinds.push_back({{"--video", "v.mp4", "--png", "p.png", "--at", "300", "--frames", "F", "--to", "600"},
                     {"F", "p.png", "v.mp4"}});
  }
  // Each output as it stands: a folder with all it holds.
  const auto state = [](const TempDir& dir, const std::vector<std::string>& outputs) {
    std::vector<std::string> states;
    for (const std::string& name : outputs) {
      std::string what = describe(dir / name);
      if (fs::is_directory(dir / name)) {
        for (const auto& [inside, its] : snapshot(dir / name)) what.append("; ").append(inside).append(": ").append(its);
      }
      states.push_back(what);
    }
    return states;
  };
  struct Whole {
    std::vector<std::string> outputs;
    microseconds length;
  };
  std::vector<Whole> wholes;
  for (const Kind& kind : kinds) {
    TempDir dir("soak-reference");
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(run(tool_launch(kind.args, "", dir.path())).shell_status(), 0);
    wholes.push_back({state(dir, kind.outputs), std::chrono::duration_cast<microseconds>(Clock::now() - start)});
  }
  const mode_t mask = umask(0);
  umask(mask);

  const int signals[] = {0, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL};
  int done = 0, finished = 0, stopped = 0, killed = 0, before_handlers = 0, left_by_killed = 0;
  const Clock::time_point began = Clock::now();
  for (std::uint64_t i = 0; i < runs && Clock::now() - began < std::chrono::seconds(90) && !HasFailure(); ++i) {
    const std::size_t k = random() % kinds.size();
    const Kind& kind = kinds[k];
    const bool over_old = random() % 2 == 0;
    const int signal = signals[random() % std::size(signals)];
    const microseconds moment(random() % static_cast<std::uint64_t>(wholes[k].length.count() + 1));
    std::string what = "run " + std::to_string(i) + ":";
    for (const std::string& arg : kind.args) what += " " + arg;
    what += std::string(over_old ? ", over old outputs, " : ", ") + (signal != 0 ? strsignal(signal) : "no signal") +
            " at " + std::to_string(moment.count()) + " us";
    SCOPED_TRACE(what);

    TempDir dir("soak");
    if (over_old) {
      for (const std::string& name : kind.outputs) {
        if (name == "F") {
          earlier_frames(dir / name);
        } else {
          write_file(dir / name, "the user's old " + name, 0666 & ~mask);
        }
      }
    }
    const std::vector<std::string> before = state(dir, kind.outputs);
    Launch launch = tool_launch(kind.args, "", dir.path());
    launch.no_core_file = true;
    Child child(launch);
    if (!child.ends_within(std::chrono::duration_cast<std::chrono::milliseconds>(moment)) && signal != 0) {
      child.signal(signal);
    }
    const Result r = child.finish(std::chrono::seconds(60));
    ASSERT_FALSE(r.hung);
    ++done;
    const std::vector<std::string> after = state(dir, kind.outputs);
    const std::vector<std::string>& whole = wholes[k].outputs;
    if (r.exited && r.status == 0) {
      ++finished;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(after, whole) << "a run that succeeded wrote other outputs than an uninterrupted one";
    } else if (signal == SIGKILL) {
      ++killed;
      EXPECT_TRUE(!r.exited && r.status == SIGKILL) << r.describe();
      // Killed in its commit, it may leave some old and some new, with its journal; the
      // next run settles them all one way.
      for (std::size_t j = 0; j < after.size(); ++j) {
        EXPECT_TRUE(after[j] == before[j] || after[j] == whole[j]) << kind.outputs[j] << " is neither old nor whole";
      }
      if (!hidden_in(dir.path()).empty()) ++left_by_killed;
    } else {
      EXPECT_EQ(r.shell_status(), 128 + signal) << r.describe();
      if (r.exited) {
        ++stopped;
        EXPECT_EQ(r.err, "orbiflux-render: interrupted; nothing was written\n");
      } else {
        ++before_handlers;
        EXPECT_EQ(r.err, "");
      }
      EXPECT_EQ(after, before) << "a stopped run changed its outputs";
      EXPECT_EQ(hidden_in(dir.path()), std::vector<std::string>{}) << "a stopped run left these";
    }
    EXPECT_EQ(run(tool_launch({"--trace", "plain.trace", "--to", "10"}, "", dir.path())).shell_status(), 0);
    if (const std::vector<std::string> settled = state(dir, kind.outputs); settled != before && settled != whole) {
      ADD_FAILURE() << "killed while its outputs were put in place, and the next run left some old, some new";
    }
    // Whatever a killed run left running has ended too.
    const std::string real = fs::canonical(dir.path()).string();
    for (int wait = 0; wait < 3000 && something_runs_in(real); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(hidden_in(dir.path()), std::vector<std::string>{}) << "left after the next run";
    if (fs::is_directory(dir / "F")) {
      EXPECT_EQ(hidden_in(dir / "F"), std::vector<std::string>{".orbiflux-frames"}) << "left in the frames folder";
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  std::printf("soak, seed %llu: %d runs in %lld ms: %d finished, %d stopped, %d ended before their handlers, %d killed "
              "(%d of them leaving temporaries, which the next run removed)\n",
              static_cast<unsigned long long>(seed), done, static_cast<long long>(took.count()), finished, stopped,
              before_handlers, killed, left_by_killed);
}

// Binary output (a PNG, a video) is refused on a terminal, as compressors refuse it; a
// trace is text, and goes there.
TEST(HostileRender, BinaryOutputIsRefusedOnATerminal) {
  testing_support::Terminal terminal;
  const std::string onto = "exec >" + terminal.path() + ";";
  const std::string says = "it is a terminal";
  run_cases({
      {.what = "a still to standard output", .args = {"--png", "-", "--at", "0"}, .shell = onto, .status = 2, .says = says},
      {.what = "a video to standard output", .args = {"--video", "-", "--to", "100"}, .shell = onto, .status = 2, .says = says},
      {.what = "a video to a link to the terminal",
       .before = [&](const TempDir& dir) { fs::create_symlink(terminal.path(), dir / "tty.y4m"); },
       .args = {"--video", "tty.y4m", "--to", "100"},
       .status = 2,
       .says = says},
      {.what = "a still to the terminal by name",
       .args = {"--png", terminal.path(), "--at", "0", "--trace", "t.trace"},
       .status = 2,
       .says = says},
      {.what = "a trace to standard output", .args = {"--trace", "-", "--to", "1"}, .shell = onto},
  });
  EXPECT_TRUE(terminal.shows("setcolor", std::chrono::seconds(30))) << "the trace never reached the terminal";
  EXPECT_EQ(terminal.written().find("PNG"), std::string::npos) << "binary data reached the terminal";
}

// What a user typed or a folder holds is echoed escaped: a message stays one line and
// never drives the terminal, whatever the name.
TEST(HostileRender, ControlCharactersAreEscapedInMessages) {
  run_cases({
      {.what = "a line break in a number", .args = {"--trace", "t", "--to", "12\n"}, .status = 2, .says = "not '12\\n'"},
      {.what = "a carriage return in an option", .args = {"--bogus\r"}, .status = 2, .says = "'--bogus\\r'"},
      {.what = "an escape sequence in a path",
       .args = {"--png", "a\x1b[2J/x.png", "--at", "0"},
       .status = 2,
       .says = "cannot write a\\x1b[2J/x.png"},
      {.what = "a line break in a file name in the frames folder",
       .before = [](const TempDir& dir) {
         fs::create_directory(dir / "pics");
         write_file(dir / "pics/evil\nname", "mine");
       },
       .args = {"--frames", "pics", "--to", "100"},
       .status = 2,
       .says = "it holds evil\\nname"},
      {.what = "letters pass, bytes that are not UTF-8 do not",
       .args = {"--trace", "caf\xc3\xa9/\xff\x9b.trace"},
       .status = 2,
       .says = "cannot write caf\xc3\xa9/\\xff\\x9b.trace"},
  });
}

}  // namespace
