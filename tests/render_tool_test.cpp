// orbiflux-render from the outside: what it writes, and how it refuses bad requests.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"
#include "orbiflux.h"
#include "png_reader.h"
#include "process.h"

namespace {

using testing_support::IndexedImage;
using testing_support::run_process;

const std::string kTool = ORBIFLUX_RENDER;

// A fresh folder for one test's files.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/orbiflux-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(path_.c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
      }
      closedir(d);
    }
    return out;
  }

 private:
  std::string path_;
};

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
  const auto to_stdout = run_process({kTool, "--trace", "-"});
  ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, joined(ref.trace));

  TempDir dir;
  const auto to_file = run_process({kTool, "--trace", dir / "show.trace"});
  ASSERT_EQ(to_file.exit_status, 0) << to_file.err;
  std::ifstream in(dir / "show.trace");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), joined(ref.trace));
  EXPECT_EQ(dir.files(), std::vector<std::string>{"show.trace"}) << "no temporary file is left";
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
      const auto r = run_process({kTool, "--png", png, "--at", std::to_string(t), "--scale", std::to_string(scale)});
      ASSERT_EQ(r.exit_status, 0) << r.err;
      IndexedImage image;
      ASSERT_TRUE(testing_support::read_indexed_png(png, image));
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
    std::vector<std::string> argv{kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = run_process(argv);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.exit_status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.rfind("orbiflux-render: ", 0), 0U) << r.err;
  }
  EXPECT_TRUE(dir.files().empty()) << "nothing is written when a request is refused";
}

TEST(RenderTool, HelpListsEveryOption) {
  const auto r = run_process({kTool, "--help"});
  EXPECT_EQ(r.exit_status, 0);
  for (const char* option : {"--trace", "--png", "--at", "--scale"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
