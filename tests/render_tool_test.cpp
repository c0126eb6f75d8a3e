// orbiflux-render from the outside, run as a user runs it: what its outputs hold, and
// how it refuses what it cannot do.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/canvas.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "render/ffmpeg_pipe.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "orbiflux_version.h"
#include "tests/support/png_reader.h"
#include "tests/support/rename_refusal.h"
#include "tests/support/render_tool.h"
#include "common/region.h"
#include "render/render_options.h"
#include "common/shrink.h"
#include "tests/support/temp_dir.h"
#include "render/y4m_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::file_contents;
using testing_support::IndexedImage;
using testing_support::Launch;
using testing_support::Out;
using testing_support::Result;
using testing_support::run_tool;
using testing_support::TempDir;

// The show played in this process, for comparison with what the tool wrote.
struct Reference {
  std::vector<std::string> trace;
  std::int64_t length_ms = 0;
  device::Canvas at_ms(std::int64_t t) const;
};

Reference play(std::int64_t still_at = -1, device::Canvas* still = nullptr) {
  Reference r;
  bool caught = false;
  testing_support::Headless h([&](const device::Canvas& c, std::int64_t start, int ms) {
    if (still != nullptr && !caught && still_at >= start && still_at < start + ms) {
      *still = c;
      caught = true;
    }
  });
  esitys();
  r.trace = h.trace();
  r.length_ms = h.now_ms();
  if (still != nullptr && !caught) *still = h.screen();
  return r;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(RenderTool, TraceIsTheShowsCallsInOrder) {
  const Reference ref = play();
  const Result to_stdout = run_tool({"--trace", "-"});
  ASSERT_EQ(to_stdout.shell_status(), 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, joined(ref.trace));

  TempDir dir;
  const Result to_file = run_tool({"--trace", dir / "show.trace"});
  ASSERT_EQ(to_file.shell_status(), 0) << to_file.err;
  EXPECT_EQ(file_contents(dir / "show.trace"), joined(ref.trace));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"show.trace"}) << "no temporary file is left";
}

TEST(RenderTool, StillIsTheScreenOnViewAtThatTime) {
  const Reference ref = play();
  // A moment inside each of a few waits, the first and last instants of a wait, and
  // one after the end of the show.
  for (const std::int64_t t : {std::int64_t{0}, ref.length_ms / 3, ref.length_ms / 2 + 7, ref.length_ms - 1,
                               ref.length_ms + 1000}) {
    for (const int scale : {1, 2}) {
      device::Canvas expected;
      play(t, &expected);
      TempDir dir;
      const std::string png = dir / "still.png";
      const Result r = run_tool({"--png", png, "--at", std::to_string(t), "--scale", std::to_string(scale)});
      ASSERT_EQ(r.shell_status(), 0) << r.err;
      const std::optional<testing_support::IndexedImage> read = testing_support::read_indexed_png(png);
      ASSERT_TRUE(read);
      const testing_support::IndexedImage& image = *read;
      ASSERT_EQ(image.width, 640 * scale);
      ASSERT_EQ(image.height, 480 * scale);
      ASSERT_GE(image.palette.size(), 16U);
      EXPECT_EQ(image.palette[3], (std::array<std::uint8_t, 3>{0x00, 0xAA, 0xAA}));
      int wrong = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) wrong += image.at(x, y) != expected.at(x / scale, y / scale) ? 1 : 0;
      }
      EXPECT_EQ(wrong, 0) << "at " << t << " ms, scale " << scale;
    }
  }
}

// A refused request: one line on standard error, exit status 2, nothing on standard
// output and nothing written. Each kind of refusal: the command line (every fault it can
// have is listed where the options are parsed), a path that cannot be written, and a
// clip that starts after the show.
TEST(RenderTool, BadRequestsGetOneLineAndStatusTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string see_help = " (see orbiflux-render --help)\n";
  const Case cases[] = {
      {{"--bogus"}, "orbiflux-render: unknown option '--bogus'" + see_help},
      {{},
       "orbiflux-render: nothing to write: give --video FILE, --frames DIR, --png FILE --at MS, --trace FILE or "
       "--chapters" + see_help},
      {{"--png", dir / "a.png"}, "orbiflux-render: --png and --at go together" + see_help},
      {{"--png", dir / "a.png", "--at", "5", "--scale", "17"},
       "orbiflux-render: --scale takes a whole number from 1 to 16, not '17'" + see_help},
      {{"--trace"}, "orbiflux-render: --trace needs a value" + see_help},
      {{"--png", "/nonexistent-folder/a.png", "--at", "5"},
       "orbiflux-render: cannot write /nonexistent-folder/a.png: /nonexistent-folder: No such file or directory\n"},
      {{"--png", dir.path(), "--at", "5"}, "orbiflux-render: cannot write " + dir.path() + ": it is a folder\n"},
      {{"--trace", dir / "t", "--png", "/proc/a.png", "--at", "5"},
       "orbiflux-render: cannot write /proc/a.png: cannot create a file in /proc: No such file or directory\n"},
      {{"--video", dir / "x.y4m", "--from", "100000000"},
       "orbiflux-render: --from 100000000 is at or after the end of the show at 87964 ms: nothing to write; give an "
       "earlier --from or a --to\n"},
      {{"--chapters", "--from", "87964"},
       "orbiflux-render: --from 87964 is at or after the end of the show at 87964 ms: nothing to write; give an "
       "earlier --from or a --to\n"},
  };
  for (const Case& c : cases) {
    const Result r = run_tool(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.shell_status(), 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.says) << shown;
  }
  EXPECT_TRUE(dir.names().empty()) << "nothing is written when a request is refused";
}

// --help prints the usage text, which names every option, and --version the version.
TEST(RenderTool, HelpListsEveryOption) {
  const Result help = run_tool({"--help"});
  EXPECT_EQ(help.shell_status(), 0);
  EXPECT_EQ(help.out, tools::usage_text());
  EXPECT_EQ(help.err, "");
  const Result version = run_tool({"--version"});
  EXPECT_EQ(version.shell_status(), 0);
  EXPECT_EQ(version.out, std::string("orbiflux-render ") + orbiflux::version + "\n");
}

// The show's steps as --chapters lists them, their starts in show time.
const char* const kShowChapters =
    "0\tLogo\n"
    "6500\tBlack box\n"
    "8370\tCyan curtain\n"
    "10060\tZooming square\n"
    "43240\tStick figure\n"
    "48424\tStar destroyer\n"
    "79284\tWhite curtain\n"
    "80974\tCredits\n";

// --chapters alone lists the show's steps; in a clip, those it holds, from --from on;
// beside a video, each at the first of the video's frames that shows it.
TEST(RenderTool, ChaptersListTheShowsStepsOrTheClips) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--chapters"}, kShowChapters},
      // From inside a chapter to the start of one, which is left out.
      {{"--chapters", "--from", "9000", "--to", "48424"}, "0\tCyan curtain\n1060\tZooming square\n34240\tStick figure\n"},
      {{"--to", "6500", "--chapters"}, "0\tLogo\n"},
      {{"--chapters", "--from", "90000", "--to", "91000"}, "0\tCredits\n"},
      // At 24 fps Zooming square's first frame is frame 26, at 1083.3 ms; Stick figure's
      // is frame 822, at 34250 ms.
      {{"--chapters", "--video", dir / "clip.y4m", "--fps", "24", "--from", "9000", "--to", "48424"},
       "0\tCyan curtain\n1083\tZooming square\n34250\tStick figure\n"},
      {{"--trace", dir / "t.trace", "--png", dir / "p.png", "--at", "0", "--chapters"}, kShowChapters},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const Result r = run_tool(c.args);
    EXPECT_EQ(r.shell_status(), 0) << shown << r.err;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, "") << shown;
  }
}

// How a run of the tool ended (the status as a shell reports it) and what it wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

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
  const Y4m y4m = read_y4m(file_contents(at("clip.y4m")), frame_bytes);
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
  const Y4m y4m = read_y4m(file_contents(at("tail.y4m")), 3 * std::size_t{640} * 480);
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

// A chapter as ffprobe reads it from a video, its times in whole milliseconds.
struct ProbedChapter {
  std::int64_t start_ms;
  std::int64_t end_ms;
  std::string title;
  friend bool operator==(const ProbedChapter&, const ProbedChapter&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ProbedChapter& c) {
    return out << c.start_ms << "-" << c.end_ms << " " << c.title;
  }
};

std::vector<ProbedChapter> probed_chapters(const std::string& path) {
  std::istringstream lines(output_of({"ffprobe", "-v", "error", "-show_entries",
                                      "chapter=start_time,end_time:chapter_tags=title", "-of", "csv=p=0", path}));
  std::vector<ProbedChapter> chapters;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    const std::size_t title = line.find(',', comma + 1);
    chapters.push_back({std::llround(std::stod(line.substr(0, comma)) * 1000),
                        std::llround(std::stod(line.substr(comma + 1, title - comma - 1)) * 1000),
                        line.substr(title + 1)});
  }
  return chapters;
}

// The chapter lines of --chapters, each start with its name.
std::vector<std::pair<std::int64_t, std::string>> chapter_list(const std::string& text) {
  std::istringstream lines(text);
  std::vector<std::pair<std::int64_t, std::string>> chapters;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    chapters.emplace_back(std::stoll(line.substr(0, tab)), line.substr(tab + 1));
  }
  return chapters;
}

// The videos that carry chapters, each checked with ffprobe as a player reads them.
class VideoChapters : public RenderTest, public ::testing::WithParamInterface<const char*> {};

// The whole show and a clip from inside a chapter whose --to cuts off the rest: each
// chapter starts at its first frame's time (to the millisecond, rounded down) and ends
// where the next starts, the last at the video's end; --chapters lists the same.
TEST_P(VideoChapters, StartAtTheirFirstFramesAndEndAtTheNext) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not on PATH (Debian: apt-get install ffmpeg)";
  const std::string name = std::string("clip") + GetParam();
  struct Case {
    std::vector<std::string> args;
    std::vector<ProbedChapter> chapters;
  };
  const Case cases[] = {
      // At 4 fps a frame each 250 ms; 352 of them, the last from 87750 ms.
      {{"--fps", "4"},
       {{0, 6500, "Logo"},
        {6500, 8500, "Black box"},
        {8500, 10250, "Cyan curtain"},
        {10250, 43250, "Zooming square"},
        {43250, 48500, "Stick figure"},
        {48500, 79500, "Star destroyer"},
        {79500, 81000, "White curtain"},
        {81000, 88000, "Credits"}}},
      // From inside Black box to the start of Zooming square, at 24 fps: Cyan curtain's
      // first frame is frame 33 (1375 ms); 74 frames, ending at 3083.3 ms.
      {{"--fps", "24", "--from", "7000", "--to", "10060"}, {{0, 1375, "Black box"}, {1375, 3083, "Cyan curtain"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--video", name, "--chapters"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = render(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<ProbedChapter> probed = probed_chapters(at(name));
    EXPECT_EQ(probed, c.chapters) << name << " " << c.args[1];
    std::vector<std::pair<std::int64_t, std::string>> expected_list;
    for (const ProbedChapter& p : c.chapters) expected_list.emplace_back(p.start_ms, p.title);
    EXPECT_EQ(chapter_list(run.out), expected_list) << "--chapters lists what the video carries";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoChapters, ::testing::Values(".mp4", ".mkv", ".webm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

// A seek to a chapter of the lossless video lands on a frame that shows it: the still of
// the show time the chapter is listed at, which lies within that chapter.
TEST_F(RenderTest, ASeekToAChapterShowsItsScreen) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not on PATH (Debian: apt-get install ffmpeg)";
  const std::int64_t from = 7000;
  const Outcome show = render({"--chapters"});
  ASSERT_EQ(show.status, 0) << show.err;
  const auto show_chapters = chapter_list(show.out);
  // At 60 fps Cyan curtain's first frame is at 1383.3 ms, when its waits last 13 ms.
  const Outcome run = render({"--video", "clip.mkv", "--fps", "60", "--from", "7000", "--to", "10500"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<ProbedChapter> chapters = probed_chapters(at("clip.mkv"));
  ASSERT_EQ(chapters.size(), 3U);
  for (const ProbedChapter& c : chapters) {
    const std::int64_t t = from + c.start_ms;
    const auto in = std::find_if(show_chapters.begin(), show_chapters.end(), [&](const auto& s) { return s.second == c.title; });
    ASSERT_NE(in, show_chapters.end()) << c.title;
    EXPECT_GE(t, in->first) << c.title;
    if (std::next(in) != show_chapters.end()) {
      EXPECT_LT(t, std::next(in)->first) << c.title;
    }
    ASSERT_EQ(render({"--png", "still.png", "--at", std::to_string(t)}).status, 0);
    const std::string seek = std::to_string(c.start_ms / 1000) + "." + std::to_string(1000 + c.start_ms % 1000).substr(1);
    const std::string frame = output_of({"ffmpeg", "-v", "error", "-ss", seek, "-i", at("clip.mkv"), "-frames:v", "1",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(frame == decoded_rgb(at("still.png"), 0)) << c.title << " at " << seek << " s";
  }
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
// 128 + the signal and removes every unfinished output. The frames folder is built
// under a hidden name; the trace has none where the system makes unnamed files, and
// one where it does not.
TEST_F(RenderTest, InterruptLeavesNothing) {
  std::vector<int> refusals{0};
  if (testing_support::unnamed_files_can_fail()) refusals.push_back(EOPNOTSUPP);
  for (const int refused : refusals) {
    SCOPED_TRACE(refused != 0 ? "without unnamed files" : "with unnamed files");
    const std::size_t hidden = refused != 0 ? 2 : 1;
    Launch launch = tool({"--video", "-", "--trace", "show.trace", "--frames", "screens"});
    launch.out = Out::never_read;
    launch.unnamed_files_fail_with = refused;
    Child child(launch);
    // Its outputs exist once it is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (left_behind().size() < hidden && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (refused != 0) {
      ASSERT_EQ(left_behind().size(), hidden);
    } else {
      ASSERT_GE(left_behind().size(), hidden);
    }
    child.signal(SIGINT);
    const Outcome run = finish(child);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.err, "orbiflux-render: interrupted; nothing was written\n");
    EXPECT_TRUE(left_behind().empty());
  }
}

// The colour tables of a GIF: the number of entries in its global one (0 without one),
// and each image's local table as it stands. Empty tables and no images if the bytes are
// not a GIF the parser can follow.
struct GifTables {
  int global_entries = 0;
  std::vector<std::vector<std::array<std::uint8_t, 3>>> local;
};

GifTables gif_tables(const std::string& gif) {
  GifTables tables;
  const auto byte = [&](std::size_t at) -> std::uint8_t {
    return at < gif.size() ? static_cast<std::uint8_t>(gif[at]) : 0;
  };
  const auto table_entries = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? 2 << (flags & 7) : 0; };
  if (gif.rfind("GIF89a", 0) != 0) return {};
  tables.global_entries = table_entries(byte(10));
  std::size_t at = 13 + 3 * static_cast<std::size_t>(tables.global_entries);
  const auto skip_sub_blocks = [&] {
    while (at < gif.size() && byte(at) != 0) at += byte(at) + 1U;
    ++at;
  };
  while (at < gif.size() && byte(at) != 0x3b) {
    if (byte(at) == 0x21) {  // an extension: its label, then sub-blocks
      at += 2;
      skip_sub_blocks();
    } else if (byte(at) == 0x2c) {  // an image: descriptor, local table, LZW code size, data
      const int entries = table_entries(byte(at + 9));
      at += 10;
      auto& table = tables.local.emplace_back();
      for (int i = 0; i < entries; ++i, at += 3) table.push_back({byte(at), byte(at + 1), byte(at + 2)});
      ++at;
      skip_sub_blocks();
    } else {
      return {};
    }
  }
  return tables;
}

// A GIF holds the sixteen colours and nothing else: no 256-entry global table (which
// would be each colour sixteen times), and in every frame a table of 16 entries.
TEST(GifPalette, EveryFrameHoldsTheSixteenColours) {
  if (tools::find_on_path("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not on PATH (Debian: apt-get install ffmpeg)";
  const TempDir temp("capture-test");
  testing_support::Launch launch;
  launch.argv = {ORBIFLUX_RENDER, "--video", temp / "clip.gif", "--fps", "50", "--from", "1500", "--to", "2000"};
  const testing_support::Result r = testing_support::run(launch);
  ASSERT_EQ(r.shell_status(), 0) << r.describe();
  const GifTables tables = gif_tables(file_contents(temp / "clip.gif"));
  EXPECT_EQ(tables.global_entries, 0);
  ASSERT_EQ(tables.local.size(), 25U) << "a frame each 20 ms for 500 ms";
  using Colours = std::set<std::array<std::uint8_t, 3>>;
  Colours sixteen;
  for (const device::Rgb& c : device::vga_palette) sixteen.insert({c.r, c.g, c.b});
  for (const auto& table : tables.local) {
    EXPECT_EQ(table.size(), 16U);
    EXPECT_EQ(Colours(table.begin(), table.end()), sixteen);
  }
}

// orbiflux-render asked for a still, with these arguments after --png FILE --at MS.
Result render_still(const std::string& png, std::int64_t at_ms, const std::vector<std::string>& more) {
  testing_support::Launch launch;
  launch.argv = {ORBIFLUX_RENDER, "--png", png, "--at", std::to_string(at_ms)};
  launch.argv.insert(launch.argv.end(), more.begin(), more.end());
  return testing_support::run(launch);
}

TEST(RenderStill, CropIsThatRegionOfTheStillAndScaleEnlargesIt) {
  TempDir dir;
  const Result whole = render_still(dir / "whole.png", 4000, {});
  ASSERT_EQ(whole.shell_status(), 0) << whole.describe();
  const auto full = testing_support::read_indexed_png(dir / "whole.png");
  ASSERT_TRUE(full);
  for (const int scale : {1, 3}) {
    const Result r = render_still(dir / "crop.png", 4000, {"--crop", "451,196,64,48", "--scale", std::to_string(scale)});
    ASSERT_EQ(r.shell_status(), 0) << r.describe();
    const auto crop = testing_support::read_indexed_png(dir / "crop.png");
    ASSERT_TRUE(crop);
    ASSERT_EQ(crop->width, 64 * scale);
    ASSERT_EQ(crop->height, 48 * scale);
    EXPECT_EQ(crop->palette, full->palette);
    int wrong = 0;
    for (int y = 0; y < crop->height; ++y) {
      for (int x = 0; x < crop->width; ++x) wrong += crop->at(x, y) != full->at(451 + x / scale, 196 + y / scale) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the still's at scale " << scale;
  }
}

TEST(RenderStill, SizeIsTheCroppedStillShrunk) {
  TempDir dir;
  ASSERT_EQ(render_still(dir / "whole.png", 4000, {}).shell_status(), 0);
  const auto full = testing_support::read_indexed_png(dir / "whole.png");
  ASSERT_TRUE(full);
  const std::optional<device::Canvas> still = testing_support::canvas_of(*full);
  EXPECT_EQ(full->index.size(), device::Canvas{}.pixels().size()) << "not a whole screen";
  const tools::RgbImage expected = tools::shrink(still.value_or(device::Canvas{}), {451, 196, 64, 64}, 24, 16);

  const Result r = render_still(dir / "icon.png", 4000, {"--crop", "451,196,64,64", "--size", "24x16"});
  ASSERT_EQ(r.shell_status(), 0) << r.describe();
  const auto icon = testing_support::read_rgb_png(dir / "icon.png");
  ASSERT_TRUE(icon) << "a truecolour PNG";
  ASSERT_EQ(icon->width, 24);
  ASSERT_EQ(icon->height, 16);
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      const device::Rgb& e = expected.at(x, y);
      wrong += icon->at(x, y) != std::array<std::uint8_t, 3>{e.r, e.g, e.b} ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);

  // The whole screen while it is plain cyan, shrunk to one pixel: cyan.
  ASSERT_EQ(render_still(dir / "dot.png", 10500, {"--size", "1x1"}).shell_status(), 0);
  const auto dot = testing_support::read_rgb_png(dir / "dot.png");
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->at(0, 0), (std::array<std::uint8_t, 3>{0x00, 0xAA, 0xAA}));
}

}  // namespace
