// orbiflux-render from the outside: what it writes, and how it refuses bad requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "headless.h"
#include "orbiflux.h"
#include "png_reader.h"
#include "temp_dir.h"

namespace {

using testing_support::Result;
using testing_support::TempDir;

const std::string kTool = ORBIFLUX_RENDER;

// Runs the tool with these arguments.
Result run_tool(const std::vector<std::string>& args) {
  testing_support::Launch launch;
  launch.argv = {kTool};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return testing_support::run(launch);
}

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
  std::ifstream in(dir / "show.trace");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), joined(ref.trace));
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

TEST(RenderTool, BadRequestsGetOneLineAndStatusTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--png", dir / "a.png"},
      {"--at", "10"},
      {"--png", dir / "a.png", "--at", "-5"},
      {"--png", dir / "a.png", "--at", "ten"},
      {"--png", dir / "a.png", "--at", "5", "--scale", "0"},
      {"--png", dir / "a.png", "--at", "5", "--scale", "17"},
      {"--trace"},
      {},
      {"--png", "/nonexistent-folder/a.png", "--at", "5"},
      {"--png", dir.path(), "--at", "5"},
      {"--trace", dir / "t", "--png", "/proc/a.png", "--at", "5"},
  };
  for (const auto& args : cases) {
    const Result r = run_tool(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.shell_status(), 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.rfind("orbiflux-render: ", 0), 0U) << r.err;
  }
  EXPECT_TRUE(dir.names().empty()) << "nothing is written when a request is refused";
}

TEST(RenderTool, HelpListsEveryOption) {
  const Result r = run_tool({"--help"});
  EXPECT_EQ(r.shell_status(), 0);
  for (const char* option : {"--trace", "--png", "--at", "--scale"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
