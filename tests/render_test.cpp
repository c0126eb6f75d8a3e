// orbiflux-render as a user runs it: what its captures hold, and how it fails.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "child_process.h"
#include "ffmpeg_pipe.h"
#include "png_reader.h"
#include "temp_dir.h"
#include "y4m_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::IndexedImage;
using testing_support::Launch;
using testing_support::Out;
using testing_support::TempDir;

// How a run of the tool ended (the status as a shell reports it) and what it wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RenderTest : public ::testing::Test {
 protected:
  // The tool as started in the work folder (so relative names land there); path_env
  // replaces PATH when given.
  Launch tool(const std::vector<std::string>& args, const std::string* path_env = nullptr) const {
    Launch launch;
    launch.argv = {ORBIFLUX_RENDER};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    if (path_env != nullptr) launch.env["PATH"] = *path_env;
    launch.folder = work_.path();
    return launch;
  }

  static Outcome finish(Child& child) {
    testing_support::Result r = child.finish();
    EXPECT_FALSE(r.hung);
    return {r.shell_status(), std::move(r.out), std::move(r.err)};
  }

  Outcome render(const std::vector<std::string>& args, const std::string* path_env = nullptr) const {
    Child child(tool(args, path_env));
    return finish(child);
  }

  // Everything in the work folder, hidden names included, sorted.
  std::vector<std::string> left_behind() const { return work_.names(); }

  std::string at(const std::string& name) const { return work_ / name; }

  TempDir work_{"render-test"};
  TempDir aside_{"render-test-aside"};  // what the tool is not to see in its folder
};

// A PNG the tool wrote; a failure of the test if it cannot be read.
IndexedImage read_png(const std::string& path) {
  std::optional<IndexedImage> image = testing_support::read_indexed_png(path);
  if (!image) {
    ADD_FAILURE() << "cannot read " << path << " as a palette PNG";
    return {};
  }
  return *std::move(image);
}

// The frames of a .y4m stream, and its header line.
struct Y4m {
  std::string header;
  std::vector<std::string> frames;  // the three planes of each
};

Y4m read_y4m(const std::string& bytes, std::size_t frame_bytes) {
  Y4m y4m;
  const std::size_t eol = bytes.find('\n');
  y4m.header = bytes.substr(0, eol);
  std::size_t at = eol + 1;
  while (at < bytes.size()) {
    EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
    y4m.frames.push_back(bytes.substr(at + 6, frame_bytes));
    at += 6 + frame_bytes;
  }
  EXPECT_EQ(at, bytes.size());
  return y4m;
}

// The planes a picture must become, converted here from its colours by the BT.601
// formulas in floating point, independently of the tool's table.
std::string expected_planes(const IndexedImage& p) {
  const std::size_t n = p.index.size();
  std::string planes(3 * n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<std::uint8_t, 3>& c = p.palette.at(p.index[i]);
    const double r = c[0] / 255.0;
    const double g = c[1] / 255.0;
    const double b = c[2] / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    planes[i] = static_cast<char>(std::lround(16 + 219 * y));
    planes[n + i] = static_cast<char>(std::lround(128 + 224 * (b - y) / 1.772));
    planes[2 * n + i] = static_cast<char>(std::lround(128 + 224 * (r - y) / 1.402));
  }
  return planes;
}

// The show's length, from its own trace: the sum of its waits.
std::int64_t show_length_ms(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line;
  std::int64_t total = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("delay ", 0) == 0) total += std::max(0, std::stoi(line.substr(6)));
  }
  return total;
}

// Frame k of a clip from --from F at N fps is the screen of show time F + k * 1000 / N:
// the same as --png at that time (rounded down), and as the --frames file of the screen
// on view then. Checked for every frame of a clip at scale 2 and 24 fps (not a divisor of
// 1000, so frame times fall between milliseconds).
TEST_F(RenderTest, Y4mFramesAreTheScreensOfTheirShowTimes) {
  const std::int64_t from = 1700;
  const std::int64_t to = 2300;
  const int fps = 24;
  const Outcome run = render({"--video", "clip.y4m", "--fps", "24", "--from", "1700", "--to", "2300", "--scale", "2",
                          "--frames", "screens"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress bar off a terminal";

  const std::size_t frame_bytes = 3 * std::size_t{1280} * 960;
  const Y4m y4m = read_y4m(slurp(at("clip.y4m")), frame_bytes);
  EXPECT_EQ(y4m.header, "YUV4MPEG2 W1280 H960 F24:1 Ip A1:1 C444 XCOLORRANGE=LIMITED");
  ASSERT_EQ(y4m.frames.size(), 15U);  // 600 ms at 24 fps: 14.4 frames begin in it

  // The screens, by the show time each came on view.
  std::map<std::int64_t, std::string> screens;
  for (const auto& entry : fs::directory_iterator(at("screens"))) {
    const std::string name = entry.path().filename().string();
    if (name == ".orbiflux-frames") continue;  // the mark of a folder the tool made
    ASSERT_EQ(name.size(), 10U) << name;
    screens[std::stoll(name.substr(0, 6))] = entry.path().string();
  }
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.begin()->first, from) << "the first screen is the one on view at --from";
  EXPECT_LT(screens.rbegin()->first, to);

  std::map<std::string, std::string> planes_of;  // decoded once per screen
  for (std::size_t k = 0; k < y4m.frames.size(); ++k) {
    const std::int64_t t = from + static_cast<std::int64_t>(k) * 1000 / fps;
    const std::string& screen = std::prev(screens.upper_bound(t))->second;
    if (planes_of.count(screen) == 0) {
      const IndexedImage picture = read_png(screen);
      ASSERT_EQ(picture.width, 1280);
      planes_of[screen] = expected_planes(picture);
    }
    EXPECT_TRUE(y4m.frames[k] == planes_of[screen]) << "frame " << k << " at " << t << " ms against " << screen;
  }
  // And the --frames files are the --png stills of their times.
  for (const auto& [t, screen] : screens) {
    const Outcome still = render({"--png", "still.png", "--at", std::to_string(t), "--scale", "2"});
    ASSERT_EQ(still.status, 0) << still.err;
    EXPECT_TRUE(read_png(at("still.png")) == read_png(screen)) << t;
  }
}

// Past the end of the show its last screen stays on view: a clip that runs over the end
// has every frame it asked for, the last ones the final screen.
TEST_F(RenderTest, ClipPastTheEndHoldsTheLastScreen) {
  const Outcome trace = render({"--trace", "-"});
  ASSERT_EQ(trace.status, 0) << trace.err;
  const std::int64_t end = show_length_ms(trace.out);
  ASSERT_GT(end, 300);
  const Outcome run = render({"--video", "tail.y4m", "--fps", "10", "--from", std::to_string(end - 200), "--to",
                          std::to_string(end + 300), "--png", "end.png", "--at", std::to_string(end + 5000)});
  ASSERT_EQ(run.status, 0) << run.err;
  const Y4m y4m = read_y4m(slurp(at("tail.y4m")), 3 * std::size_t{640} * 480);
  ASSERT_EQ(y4m.frames.size(), 5U);
  const std::string last = expected_planes(read_png(at("end.png")));
  for (std::size_t k = 2; k < 5; ++k) EXPECT_TRUE(y4m.frames[k] == last) << k;
}

// The trace of a clip holds exactly the calls made at show times within it.
TEST_F(RenderTest, TraceOfAClip) {
  const Outcome whole = render({"--trace", "-"});
  const Outcome clip = render({"--trace", "-", "--from", "1000", "--to", "1100"});
  ASSERT_EQ(clip.status, 0) << clip.err;
  std::istringstream lines(whole.out);
  std::string line;
  std::string expected;
  std::int64_t now = 0;
  while (std::getline(lines, line)) {
    if (now >= 1000 && now < 1100) expected += line + "\n";
    if (line.rfind("delay ", 0) == 0) now += std::max(0, std::stoi(line.substr(6)));
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(clip.out, expected);
}

bool have_ffmpeg() { return !tools::find_on_path("ffmpeg").empty() && !tools::find_on_path("ffprobe").empty(); }

// What one of ffmpeg's programs writes to standard output; a failure of the test if it fails.
std::string output_of(const std::vector<std::string>& argv) {
  Launch launch;
  launch.argv = argv;
  const testing_support::Result r = testing_support::run(launch);
  EXPECT_EQ(r.shell_status(), 0) << argv[0] << ": " << r.err;
  return r.out;
}

// ffprobe's count of frames and the duration of a clip.
std::string probe(const std::string& path) {
  return output_of({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                    "stream=nb_read_frames,duration,width,height,pix_fmt", "-of", "csv=p=0", path});
}

// One frame of a picture or video as ffmpeg decodes it, 24-bit RGB.
std::string decoded_rgb(const std::string& path, int frame) {
  return output_of({"ffmpeg", "-v", "error", "-i", path, "-vf", "select=eq(n\\," + std::to_string(frame) + ")",
                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

TEST_F(RenderTest, Mp4ClipHasTheFramesAndDurationAsked) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not on PATH (Debian: apt-get install ffmpeg)";
  struct Case {
    std::vector<std::string> args;
    const char* probed;  // width, height, pixel format, duration, frames
  };
  const Case cases[] = {
      {{"--fps", "30", "--from", "500", "--to", "1500"}, "640,480,yuv420p,1.000000,30\n"},
      {{"--fps", "24", "--to", "1010", "--scale", "2"}, "1280,960,yuv420p,1.041667,25\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--video", "clip.mp4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = render(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(probe(at("clip.mp4")), c.probed);
    EXPECT_EQ(left_behind(), std::vector<std::string>{"clip.mp4"});
  }
}

// The lossless .mkv and the .gif decode to exactly the pixels of the stills.
TEST_F(RenderTest, MkvAndGifHoldTheExactPixels) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not on PATH (Debian: apt-get install ffmpeg)";
  ASSERT_EQ(render({"--png", "still.png", "--at", "1900", "--scale", "2"}).status, 0);
  const std::string still = decoded_rgb(at("still.png"), 0);
  ASSERT_EQ(still.size(), 3 * std::size_t{1280} * 960);
  for (const char* name : {"clip.mkv", "clip.gif"}) {
    // At 50 fps from 1800 ms, frame 5 is the screen of 1900 ms.
    const Outcome run = render({"--video", name, "--fps", "50", "--from", "1800", "--to", "2000", "--scale", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(decoded_rgb(at(name), 5) == still) << name;
  }
}

// Bad options: one line that names the fault, exit status 2, and no file created.
TEST_F(RenderTest, BadOptionsAreRefusedBeforeAnyWork) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--video", "x.avi"}, "--video takes a file ending in .y4m, .mp4, .webm, .mkv or .gif"},
      {{"--video", "x.y4m", "--fps", "0"}, "--fps takes a whole number from 1 to 1000, not '0'"},
      {{"--video", "x.y4m", "--from", "-5"}, "--from takes a show time in milliseconds from 0"},
      {{"--png", "x.png", "--at", "-1"}, "--at takes a show time in milliseconds from 0"},
      {{"--video", "x.y4m", "--scale", "17"}, "--scale takes a whole number from 1 to 16, not '17'"},
      {{"--video", "x.y4m", "--from", "3000", "--to", "1000"}, "--to 1000 must come after --from 3000"},
      {{"--video", "x.y4m", "--from", "1000", "--to", "1000"}, "--to 1000 must come after --from 1000"},
      {{"--video", "x.gif", "--fps", "60"}, "--fps 60 cannot be shown exactly"},
      {{"--png", "x.png", "--at", "5", "--fps", "30"}, "--fps goes with --video"},
      {{"--png", "x.png", "--at", "5", "--from", "5"}, "--from and --to cut --video, --frames and --trace"},
      {{"--video", "x.y4m", "--video", "y.y4m"}, "--video is given twice"},
      {{"--video", "-", "--trace", "-"}, "only one output can go to standard output"},
      {{"--video", "x.y4m", "--from", "100000000"}, "is at or after the end of the show"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{}, "nothing to write"},
  };
  for (const Case& c : cases) {
    const Outcome run = render(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(left_behind().empty()) << c.says;
  }
}

TEST_F(RenderTest, UnwritablePathsFailCleanly) {
  std::ofstream(at("file")) << "a file, not a folder";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--video", "file/x.y4m"}, "cannot write file/x.y4m"},
      {{"--video", "file/x.mp4"}, "cannot write file/x.mp4"},
      {{"--frames", "file"}, "cannot write file: it is a file, not a folder"},
      {{"--video", "ok.y4m", "--png", "file/x.png", "--at", "0"}, "cannot write file/x.png"},
  };
  for (const Case& c : cases) {
    const Outcome run = render(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(left_behind(), std::vector<std::string>{"file"}) << c.says;
  }
}

// Without ffmpeg on PATH: one line naming it and its package; a .y4m needs nothing.
TEST_F(RenderTest, MissingFfmpegIsNamed) {
  const std::string empty = aside_ / "empty-bin";
  fs::create_directory(empty);
  for (const char* name : {"x.mp4", "x.webm", "x.mkv", "x.gif"}) {
    const Outcome run = render({"--video", name, "--to", "100"}, &empty);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("needs ffmpeg, which is not on PATH"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("apt-get install ffmpeg"), std::string::npos) << run.err;
    EXPECT_TRUE(left_behind().empty()) << name;
  }
  EXPECT_EQ(render({"--video", "x.y4m", "--to", "100"}, &empty).status, 0);
}

// An ffmpeg that fails after writing part of the file: its exit status and last line,
// and nothing left, neither the file nor its temporary name.
TEST_F(RenderTest, FfmpegFailureIsReportedAndLeavesNothing) {
  const fs::path bin = aside_ / "fake-bin";
  fs::create_directory(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n"
                                   "for a; do out=$a; done\n"
                                   "echo 'some noise' >&2\n"
                                   "echo 'half a video' > \"${out#file:}\"\n"
                                   "head -c 1000000 >/dev/null\n"
                                   "echo 'Unknown encoder libx264' >&2\n"
                                   "exit 3\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const std::string path = bin.string();
  const Outcome run = render({"--video", "x.mp4"}, &path);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "orbiflux-render: ffmpeg failed (exit status 3): Unknown encoder libx264\n");
  EXPECT_TRUE(left_behind().empty());
}

// Stopped by a signal while blocked on a reader that does not read: it ends at once with
// 128 + the signal and removes every unfinished output.
TEST_F(RenderTest, InterruptLeavesNothing) {
  Launch launch = tool({"--video", "-", "--trace", "show.trace", "--frames", "screens"});
  launch.out = Out::never_read;
  Child child(launch);
  // Its outputs exist (under temporary names) once it is under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (left_behind().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(left_behind().size(), 2U);
  child.signal(SIGINT);
  const Outcome run = finish(child);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err, "orbiflux-render: interrupted; nothing was written\n");
  EXPECT_TRUE(left_behind().empty());
}

}  // namespace
