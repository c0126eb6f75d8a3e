// The render tool beside an ffmpeg that misbehaves, with few open files, and on a narrow
// terminal. Each case runs the real program in a child process and checks its exit
// status, what it wrote, and what it left on disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal.h"

namespace {

using testing_support::Launch;
using testing_support::Result;
using testing_support::run;
using testing_support::TempDir;

// A fake ffmpeg, a shell script in a folder of its own to put first on PATH.
class FakeFfmpeg {
 public:
  explicit FakeFfmpeg(const std::string& script) {
    const std::string path = dir_ / "ffmpeg";
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    chmod(path.c_str(), 0755);
  }
  std::string path_env() const {
    const char* path = std::getenv("PATH");
    return dir_.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  }
  std::string operator/(const char* name) const { return dir_ / name; }

 private:
  TempDir dir_{"fake-ffmpeg"};
};

// The tool writing a video through ffmpeg into a folder of its own.
Launch video_through(const FakeFfmpeg& ffmpeg, const TempDir& work, const char* name = "x.mp4") {
  Launch launch;
  launch.argv = {ORBIFLUX_RENDER, "--video", name, "--to", "1000"};
  launch.env["PATH"] = ffmpeg.path_env();
  launch.folder = work.path();
  return launch;
}

// The process id the stand-in writes to $MARK once it runs, or 0 if the tool ended or a
// minute passed first.
pid_t pid_marked_by(const FakeFfmpeg& ffmpeg, testing_support::Child& child) {
  pid_t pid = 0;
  for (int i = 0; i < 6000 && pid == 0 && child.running(); ++i) {
    std::ifstream(ffmpeg / "pid") >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

// An ffmpeg that ends by itself but has not made the video: one line that says what it
// did, exit status 2, nothing left. Its messages are read as they come and only their
// end is kept, so a flood of them neither fills the disk nor the tool's memory.
TEST(HostileRender, MisbehavingFfmpegFailsWithOneLine) {
  struct Case {
    std::string what;
    std::string script;
    rlim_t file_size_limit;
    std::string says;
  };
  const Case cases[] = {
      {"writes nothing and exits 0", "cat >/dev/null; exit 0", RLIM_INFINITY,
       "ffmpeg exited with status 0 but wrote nothing; check that it is a working ffmpeg"},
      {"removes its output and exits 0", "for a; do out=$a; done; rm -f \"${out#file:}\"; cat >/dev/null",
       RLIM_INFINITY, "ffmpeg exited with status 0 but made no output file"},
      {"stops reading and exits 0", "head -c 1000 >/dev/null", RLIM_INFINITY,
       "orbiflux-render: ffmpeg exited with status 0 before it had read every frame"},
      // 270 MB of messages on a disk with room for one: only their end is kept, in memory.
      {"floods its messages, then fails", "yes 'frame=    1 fps=0.0 q=0.0 size=       0kB' | head -n 6000000 >&2; "
       "echo 'Conversion failed!' >&2; exit 1", 1 << 20, "orbiflux-render: ffmpeg failed (exit status 1): Conversion failed!"},
      {"says something that would act on a terminal", "cat >/dev/null; printf 'bad \\033[2J\\a\\n' >&2; exit 1",
       RLIM_INFINITY, "orbiflux-render: ffmpeg failed (exit status 1): bad \\x1b[2J\\x07"},
      {"is killed", "cat >/dev/null; kill -9 $$", RLIM_INFINITY, "orbiflux-render: ffmpeg failed (killed by signal 9)"},
      // Past a file size limit its write fails with the system's reason, as the tool's do.
      {"writes past the file size limit", "for a; do out=$a; done; cat >\"${out#file:}\"", 1 << 16,
       "File too large"},
  };
  for (const Case& c : cases) {
    const FakeFfmpeg ffmpeg(c.script);
    const TempDir work("hostile");
    Launch launch = video_through(ffmpeg, work);
    launch.file_size_limit = c.file_size_limit;
    const Result r = run(launch);
    EXPECT_TRUE(r.exited && r.status == 2) << c.what << ": " << r.describe();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find('\033'), std::string::npos) << c.what;
    EXPECT_LT(r.max_rss_kb, 128 * 1024) << c.what << ": the tool's memory grew with ffmpeg's messages";
    EXPECT_TRUE(work.names().empty()) << c.what << ": left " << work.names().front();
  }
}

// Whether a process group has no process left, waiting a little for the last to go.
bool group_gone(pid_t group) {
  for (int i = 0; i < 500; ++i) {
    if (kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// An ffmpeg that hangs, at any point and deaf to SIGTERM or not: Ctrl+C or SIGTERM still
// ends the run at once with 128 + the signal, nothing left, and ffmpeg and all it
// started gone.
TEST(HostileRender, StuckFfmpegEndsOnCtrlCOrSigterm) {
  struct Case {
    std::string what;
    std::string script;  // writes its process id to $MARK once stuck
    int signal;
  };
  const std::string mark = "echo $$ > \"$MARK\"; ";
  const std::string deaf = "trap '' TERM; ";
  const Case cases[] = {
      {"never reads its input", mark + deaf + "sleep 600", SIGINT},
      {"never reads its input", mark + deaf + "sleep 600", SIGTERM},
      {"stops reading midway", "head -c 3000000 >/dev/null; " + mark + deaf + "sleep 600", SIGINT},
      {"stops reading midway", "head -c 3000000 >/dev/null; " + mark + deaf + "sleep 600", SIGTERM},
      {"reads every frame but never exits", "cat >/dev/null; " + mark + deaf + "sleep 600", SIGINT},
      {"reads every frame, never exits, heeds SIGTERM", "cat >/dev/null; " + mark + "sleep 600", SIGTERM},
  };
  for (const Case& c : cases) {
    const std::string what = c.what + ", signal " + std::to_string(c.signal);
    const FakeFfmpeg ffmpeg(c.script);
    const TempDir work("hostile");
    Launch launch = video_through(ffmpeg, work);
    launch.env["MARK"] = ffmpeg / "pid";
    testing_support::Child child(launch);
    const pid_t group = pid_marked_by(ffmpeg, child);
    ASSERT_GT(group, 0) << what << ": ffmpeg never got stuck";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the tool is waiting now
    child.signal(c.signal);
    const Result r = child.finish(std::chrono::seconds(30));
    EXPECT_FALSE(r.hung) << what;
    EXPECT_EQ(r.shell_status(), 128 + c.signal) << what << ": " << r.describe();
    EXPECT_EQ(r.err, "orbiflux-render: interrupted; nothing was written\n") << what;
    EXPECT_TRUE(work.names().empty()) << what << ": left " << work.names().front();
    EXPECT_TRUE(group_gone(group)) << what << ": ffmpeg's processes outlived the tool";
    kill(-group, SIGKILL);
  }
}

// ffmpeg is handed its frames, the pipe of its messages, the null device and, on
// descriptor 3, what its format needs (a .gif's palette, another video's chapters):
// nothing else of the tool's, whatever outputs the tool has open. A stop then ends it too.
TEST(HostileRender, FfmpegGetsOnlyItsOwnDescriptors) {
  const std::string chapters = ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Logo\n";
  struct Case {
    const char* video;
    std::string on_3;  // what ffmpeg reads there, or its start
    std::size_t size;
  };
  const Case cases[] = {
      {"x.mp4", chapters, chapters.size()},
      {"x.mkv", chapters, chapters.size()},
      {"x.gif", "P6\n16 16\n255\n", 13 + 16 * 16 * 3},
  };
  for (const Case& c : cases) {
    // It reads descriptor 3 to its end, says who it is, then waits as another program.
    const FakeFfmpeg ffmpeg("cat <&3 >\"$MARK.3\"; echo $$ >\"$MARK.tmp\"; mv \"$MARK.tmp\" \"$MARK\"; exec sleep 600");
    const TempDir work("hostile");
    Launch launch;
    launch.argv = {ORBIFLUX_RENDER, "--video", c.video, "--to", "1000", "--trace", "t", "--png", "p.png",
                   "--at",          "10",      "--frames", "f",  "--chapters"};
    launch.env["PATH"] = ffmpeg.path_env();
    launch.env["MARK"] = ffmpeg / "pid";
    launch.folder = work.path();
    testing_support::Child child(launch);
    pid_t pid = 0;
    std::string command;
    for (int i = 0; i < 6000 && command != "sleep" && child.running(); ++i) {
      if (pid == 0) std::ifstream(ffmpeg / "pid") >> pid;
      if (pid > 0) std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), command);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(command, "sleep") << c.video << ": ffmpeg never started";
    std::vector<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
      open.push_back(std::stoi(entry.path().filename().string()));
    }
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<int>{0, 1, 2, 3})) << c.video;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/1"), "/dev/null") << c.video;
    const std::string read = testing_support::file_contents(ffmpeg / "pid.3");
    EXPECT_EQ(read.substr(0, c.on_3.size()), c.on_3) << c.video;
    EXPECT_EQ(read.size(), c.size) << c.video;

    child.signal(SIGTERM);
    const Result r = child.finish(std::chrono::seconds(30));
    EXPECT_EQ(r.shell_status(), 143) << c.video << ": " << r.describe();
    EXPECT_EQ(r.out, "") << c.video << ": the chapters are listed only by a run that succeeds";
    EXPECT_TRUE(work.names().empty()) << c.video << ": left " << work.names().front();
    EXPECT_TRUE(group_gone(pid)) << c.video << ": ffmpeg outlived the tool";
    kill(-pid, SIGKILL);
  }
}

// ffmpeg outlives a run killed by SIGKILL until its input ends, and may not have opened
// its output yet then: once the next run has removed what the killed one left, it still
// makes no file beside the video's name. The stand-in, once started, waits until the
// next run is done, then opens its output as ffmpeg would.
TEST(HostileRender, FfmpegLeftByAKilledRunMakesNoFileAfterIt) {
  const FakeFfmpeg ffmpeg("echo $$ >\"$MARK.tmp\"; mv \"$MARK.tmp\" \"$MARK\"; "
                          "while [ ! -e \"$MARK.go\" ]; do sleep 0.01; done; for a; do out=$a; done; "
                          "cat >\"${out#file:}\"");
  const TempDir work("hostile");
  Launch launch = video_through(ffmpeg, work);
  launch.env["MARK"] = ffmpeg / "pid";
  testing_support::Child child(launch);
  const pid_t pid = pid_marked_by(ffmpeg, child);
  ASSERT_GT(pid, 0) << "ffmpeg never started";
  child.signal(SIGKILL);
  EXPECT_EQ(child.finish(std::chrono::seconds(30)).shell_status(), 128 + SIGKILL);
  Launch next;
  next.argv = {ORBIFLUX_RENDER, "--trace", "t.trace", "--to", "10"};
  next.folder = work.path();
  EXPECT_EQ(run(next).shell_status(), 0);
  std::ofstream(ffmpeg / "pid.go") << "go\n";
  EXPECT_TRUE(group_gone(pid)) << "the stand-in never ended";
  kill(-pid, SIGKILL);
  EXPECT_EQ(work.names(), std::vector<std::string>{"t.trace"});
}

// Under a low limit on open files, whatever runs out says so (EMFILE, "Too many open
// files"): one line, status 2, nothing left, or the run succeeds. Among the limits is one
// that leaves room for the video file but not for ffmpeg's pipes.
TEST(HostileRender, FewOpenFilesGiveTheRealReason) {
  const FakeFfmpeg ffmpeg("for a; do out=$a; done; cat >/dev/null; echo video > \"${out#file:}\"");
  const std::vector<std::vector<std::string>> outputs = {
      {"--video", "x.mp4"},
      {"--video", "x.gif"},
      {"--video", "x.mp4", "--frames", "f", "--png", "p.png", "--at", "10", "--trace", "t"},
      {"--video", "x.y4m", "--frames", "f"},
  };
  const std::string no_pipe =
      "orbiflux-render: cannot start ffmpeg: cannot create a pipe: Too many open files (raise the limit on open "
      "files, ulimit -n)\n";
  bool pipes_ran_out = false;
  for (int limit = 4; limit <= 20; ++limit) {
    for (const std::vector<std::string>& output : outputs) {
      const TempDir work("hostile");
      Launch launch;
      launch.argv = {"sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"", ORBIFLUX_RENDER,
                     "--to", "100"};
      launch.argv.insert(launch.argv.end(), output.begin(), output.end());
      launch.env["PATH"] = ffmpeg.path_env();
      launch.folder = work.path();
      const Result r = run(launch);
      const std::string what = "ulimit -n " + std::to_string(limit) + " " + output[1];
      // Too few for the loader to start the program at all (descriptors this test was
      // given count as well): nothing of ours ran.
      if (r.err.find("error while loading shared libraries") != std::string::npos) continue;
      // UndefinedBehaviorSanitizer checks a vtable by writing it into a pipe; with no
      // descriptor left it takes every one for invalid and stops the program.
      if (r.err.find("runtime error: member call") != std::string::npos &&
          r.err.find("invalid vptr") != std::string::npos) {
        continue;
      }
      if (r.exited && r.status == 0) {
        EXPECT_FALSE(work.names().empty()) << what;
        continue;
      }
      EXPECT_TRUE(r.exited && r.status == 2) << what << ": " << r.describe();
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
      // What ffmpeg itself says about its own failure is passed on as it is.
      if (r.err.rfind("orbiflux-render: ffmpeg failed (", 0) != 0) {
        EXPECT_EQ(r.err.find("Invalid argument"), std::string::npos) << what << ": " << r.err;
      }
      EXPECT_TRUE(work.names().empty()) << what << ": left " << work.names().front();
      pipes_ran_out = pipes_ran_out || r.err == no_pipe;
    }
  }
  EXPECT_TRUE(pipes_ran_out) << "no limit left room for the video file but not for ffmpeg's pipes";
}

// The first show time a progress line gives, in seconds.
double reached_in(const std::string& line) {
  const std::size_t bar_end = line.find("] ");
  std::istringstream in(line.substr(bar_end == std::string::npos ? 0 : bar_end + 2));
  double seconds = -1;
  in >> seconds;
  return seconds;
}

// On a terminal the progress bar stays on one line that fits the terminal's width, and
// follows a resize; it counts the clip from --from, past the end of the show, and is
// erased at the end.
TEST(HostileRender, ProgressFitsTheTerminalAndFollowsAResize) {
  testing_support::Terminal terminal;
  terminal.set_size(24, 100);
  Launch launch;
  // Over thirty times the show's length past its end: long enough for many redraws.
  launch.argv = {ORBIFLUX_RENDER, "--video", "-", "--from", "80000", "--to", "3000000"};
  launch.env["TERM"] = "xterm";  // one that knows escape sequences, whatever the tests run in
  launch.out = testing_support::Out::discarded;
  launch.err = testing_support::Err::terminal;
  launch.terminal = terminal.child_side();
  launch.controlling_terminal = true;
  testing_support::Child child(launch);
  ASSERT_TRUE(terminal.shows("left", std::chrono::seconds(120))) << "no progress line: " << terminal.written();
  const std::size_t resized_at = terminal.set_size(24, 30);
  const Result r = child.finish(std::chrono::seconds(120));
  ASSERT_FALSE(r.hung);
  EXPECT_EQ(r.shell_status(), 0) << r.describe();
  const std::string text = terminal.written();

  EXPECT_EQ(text.find('\n'), std::string::npos) << "the bar left a line behind";
  EXPECT_GE(text.size(), 4U);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "the bar was not erased";
  std::size_t at = 0;
  int after_resize = 0;
  double furthest = 0;
  while ((at = text.find('\r', at)) != std::string::npos) {
    const std::size_t end = text.find("\033[K", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at + 1, end - at - 1);
    at = end;
    if (line.empty()) continue;
    EXPECT_LT(line.size(), 100U) << line;
    // The first line drawn after the resize may have been on its way already.
    if (at > resized_at && ++after_resize > 1) {
      EXPECT_LT(line.size(), 30U) << line;
    }
    EXPECT_GE(reached_in(line), 80.0) << line;
    furthest = std::max(furthest, reached_in(line));
  }
  EXPECT_GT(after_resize, 1);
  EXPECT_GT(furthest, 88.0) << "the frames past the end of the show were not counted";
}

}  // namespace
