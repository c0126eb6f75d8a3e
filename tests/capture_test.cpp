// The pieces of the capture tool: the frame clock, the colour conversion, the .y4m
// stream, the progress line and the folder and file outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "canvas.h"
#include "child_process.h"
#include "ffmpeg_pipe.h"
#include "frame_clock.h"
#include "message_tail.h"
#include "output_file.h"
#include "output_folder.h"
#include "output_target.h"
#include "printable.h"
#include "progress.h"
#include "temp_dir.h"
#include "video_format.h"
#include "y4m_writer.h"

namespace {

namespace fs = std::filesystem;

using testing_support::TempDir;

// Waits of random lengths (0 included) one after another, as the show makes them: every
// frame must come out exactly once, in order, inside the wait that holds its exact time
// k * 1000 / fps, and its rounded-down time must fall in the same wait.
TEST(FrameClock, EveryFrameOnceInTheWaitThatHoldsIt) {
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> length(0, 70);
  for (const int fps : {1, 7, 24, 25, 30, 50, 60, 144, 1000}) {
    for (const std::int64_t from : {0, 1, 999, 1234}) {
      const tools::FrameClock clock{fps, from};
      std::int64_t next = 0;
      std::int64_t start = 0;
      while (start < 5000) {
        const int ms = length(rng);
        const auto range = clock.during(start, ms);
        ASSERT_EQ(range.first, next) << "fps " << fps << " from " << from << " at " << start;
        for (std::int64_t k = range.first; k < range.last; ++k) {
          // start <= from + k * 1000 / fps < start + ms, in whole numbers.
          const std::int64_t ticks = from * fps + k * 1000;
          EXPECT_LE(start * fps, ticks);
          EXPECT_LT(ticks, (start + ms) * fps);
          EXPECT_GE(clock.time_ms(k), start);
          EXPECT_LT(clock.time_ms(k), start + ms);
        }
        next = range.last;
        start += ms;
      }
      EXPECT_EQ(next, clock.count_until(start));
    }
  }
}

TEST(FrameClock, CountsOfAClip) {
  struct Case {
    int fps;
    std::int64_t from, to, frames;
  };
  const Case cases[] = {
      {60, 0, 1000, 60},     {30, 500, 1500, 30}, {24, 0, 1010, 25},  // 24.24 frames start in it
      {60, 0, 87964, 5278},  {60, 1, 2, 1},        {1000, 0, 3, 3},
      {7, 0, 1, 1},          {7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((tools::FrameClock{c.fps, c.from}.count_until(c.to)), c.frames) << c.fps << " " << c.from << " " << c.to;
  }
  // Ten hours at 1000 fps: no drift, no overflow.
  EXPECT_EQ((tools::FrameClock{1000, 0}.count_until(36'000'000)), 36'000'000);
  EXPECT_EQ((tools::FrameClock{60, 0}.time_ms(std::int64_t{36'000'000} / 1000 * 60)), 36'000'000);
}

// The table is the exact BT.601 conversion, rounded once; a few levels known by heart.
TEST(Ycbcr, PaletteInBt601LimitedRange) {
  for (std::size_t i = 0; i < 16; ++i) {
    const device::Rgb c = device::vga_palette[i];
    const double r = c.r / 255.0;
    const double g = c.g / 255.0;
    const double b = c.b / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    EXPECT_NEAR(tools::palette_ycbcr[i].y, 16 + 219 * y, 0.5) << i;
    EXPECT_NEAR(tools::palette_ycbcr[i].cb, 128 + 224 * (b - y) / 1.772, 0.5) << i;
    EXPECT_NEAR(tools::palette_ycbcr[i].cr, 128 + 224 * (r - y) / 1.402, 0.5) << i;
  }
  const auto same = [](tools::YCbCr a, int y, int cb, int cr) { return a.y == y && a.cb == cb && a.cr == cr; };
  EXPECT_TRUE(same(tools::palette_ycbcr[0], 16, 128, 128));
  EXPECT_TRUE(same(tools::palette_ycbcr[15], 235, 128, 128));
  EXPECT_TRUE(same(tools::palette_ycbcr[3], 118, 153, 53));
  EXPECT_TRUE(same(tools::palette_ycbcr[14], 218, 53, 140));
}

std::string written(const std::function<void(tools::FdWriter&)>& write) {
  std::FILE* f = std::tmpfile();
  {
    tools::FdWriter out(fileno(f), nullptr);
    write(out);
    EXPECT_TRUE(out.flush());
  }
  std::fseek(f, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

// Each pixel becomes a scale x scale block in all three planes; a picture is written as
// many times as asked, and a later picture changes only what changed.
TEST(Y4mWriter, ScaledFramesOfAPicture) {
  constexpr int kScale = 3;
  constexpr int kW = device::Canvas::width * kScale;
  constexpr int kH = device::Canvas::height * kScale;
  device::Canvas first;
  first.row(0)[0] = 14;
  first.row(479)[639] = 1;
  device::Canvas second = first;
  second.row(200)[300] = 4;
  const std::string bytes = written([&](tools::FdWriter& out) {
    tools::Y4mWriter writer(25, kScale);
    ASSERT_TRUE(writer.write_header(out));
    writer.show(first);
    ASSERT_TRUE(writer.write_frames(out, 2));
    writer.show(second);
    ASSERT_TRUE(writer.write_frames(out, 1));
  });
  const std::string header = "YUV4MPEG2 W1920 H1440 F25:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
  constexpr std::size_t kFrame = 6 + 3 * static_cast<std::size_t>(kW) * kH;
  ASSERT_EQ(bytes.size(), header.size() + 3 * kFrame);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  const auto plane_at = [&](int frame, int plane, int x, int y) {
    const std::size_t at = header.size() + frame * kFrame + 6 + (static_cast<std::size_t>(plane) * kH + y) * kW + x;
    return static_cast<std::uint8_t>(bytes[at]);
  };
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(bytes.substr(header.size() + frame * kFrame, 6), "FRAME\n");
    for (int plane = 0; plane < 3; ++plane) {
      const auto level = [&](int index) {
        const tools::YCbCr c = tools::palette_ycbcr[index];
        return plane == 0 ? c.y : plane == 1 ? c.cb : c.cr;
      };
      EXPECT_EQ(plane_at(frame, plane, 2, 2), level(14));
      EXPECT_EQ(plane_at(frame, plane, 3, 0), level(0));
      EXPECT_EQ(plane_at(frame, plane, kW - 3, kH - 1), level(1));
      EXPECT_EQ(plane_at(frame, plane, kW - 4, kH - 1), level(0));
      EXPECT_EQ(plane_at(frame, plane, 902, 601), level(frame == 2 ? 4 : 0));
    }
  }
}

TEST(VideoFormat, ByExtension) {
  using tools::VideoFormat;
  struct Case {
    const char* path;
    std::optional<VideoFormat> format;
  };
  const Case cases[] = {
      {"a.y4m", VideoFormat::y4m}, {"-", VideoFormat::y4m},        {"dir.v/clip.MP4", VideoFormat::mp4},
      {"x.webm", VideoFormat::webm}, {"x.mkv", VideoFormat::mkv},  {"x.gif", VideoFormat::gif},
      {"x.avi", std::nullopt},     {"mp4", std::nullopt},          {"dir.mp4/clip", std::nullopt},
      {"x.mp4.part", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::video_format_of(c.path), c.format) << c.path;
  EXPECT_TRUE(tools::gif_can_show(50));
  EXPECT_TRUE(tools::gif_can_show(25));
  EXPECT_FALSE(tools::gif_can_show(60));
  EXPECT_FALSE(tools::gif_can_show(100));  // a hundredth of a second: browsers slow it down
  EXPECT_FALSE(tools::gif_can_show(30));
}

// The line at moments of runs of every kind, from a wide terminal to one too narrow
// for any wording: the clip counted from --from, past the end of the show, with a --to
// far away; the time reached rounded down, the end and the time left up.
TEST(Progress, LineFitsTheTerminalAndNeverShowsMoreDone) {
  struct Case {
    std::int64_t reached, begin, end;
    double elapsed_s;
    int columns;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 87964, 0.0, 80, "[..............................] 0.0 s of 88.0 s show time, --:-- left"},
      {43982, 0, 87964, 1.5, 80, "[###############...............] 43.9 s of 88.0 s show time, 0:02 left"},
      {87963, 0, 87964, 3.0, 80, "[#############################.] 87.9 s of 88.0 s show time, 0:01 left"},
      {87964, 0, 87964, 3.0, 80, "[##############################] 88.0 s of 88.0 s show time, 0:00 left"},
      {1000, 0, 61000, 2.0, 80, "[..............................] 1.0 s of 61.0 s show time, 2:00 left"},
      {99999, 0, 5000, 9.0, 80, "[##############################] 5.0 s of 5.0 s show time, 0:00 left"},
      // A clip: counted from its start, which the play up to it does not move.
      {200, 1500, 4000, 0.0, 80, "[..............................] 1.5 s of 1.5 to 4.0 s show time, --:-- left"},
      {2750, 1500, 4000, 0.5, 80, "[###############...............] 2.7 s of 1.5 to 4.0 s show time, 0:01 left"},
      // Past the end of the show, the held frames count as well.
      {200000, 80000, 400000, 1.0, 80, "[##########...................] 200.0 s of 80.0 to 400.0 s show time, 0:02 left"},
      // A --to in the far future: hours left, and a bar that makes room.
      {100000, 0, 1'000'000'000'000, 2.0, 80,
       "[........................] 100.0 s of 1000000000.0 s show time, 5555:33:18 left"},
      // Narrow terminals: a shorter wording, then no bar, then the line cut short.
      {43982, 0, 87964, 1.5, 40, "[#####......] 43.9 of 88.0 s, 0:02 left"},
      {43982, 1500, 87964, 1.5, 40, "[#########..........] 43.9 s, 0:02 left"},
      {43982, 0, 87964, 1.5, 30, "43.9 of 88.0 s, 0:02 left"},
      {43982, 0, 87964, 1.5, 20, "43.9 s, 0:02 left"},
      {43982, 0, 87964, 1.5, 10, "43.9 s, 0"},
      {43982, 0, 87964, 1.5, 1, ""},
      {500, 1000, 1000, 1.0, 80, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tools::Progress::line(c.reached, c.begin, c.end, c.elapsed_s, c.columns), c.line)
        << c.reached << " of " << c.begin << " to " << c.end << " at " << c.columns << " columns";
  }
  // At every width and moment: within the width, one line, and a bar no fuller than done.
  for (int columns = 1; columns <= 160; ++columns) {
    for (const std::int64_t reached : {0, 1, 999, 43982, 87963, 87964, 500000}) {
      const std::string line = tools::Progress::line(reached, 0, 87964, 5.0, columns);
      ASSERT_LT(static_cast<int>(line.size()), columns) << columns << ": " << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      if (line.empty() || line[0] != '[') continue;
      const std::size_t cells = line.find(']') - 1;
      const auto filled = static_cast<std::int64_t>(std::count(line.begin(), line.end(), '#'));
      EXPECT_LE(filled * 87964, std::min<std::int64_t>(reached, 87964) * static_cast<std::int64_t>(cells)) << line;
    }
  }
}

// Nothing at all goes to a stream that is not a terminal.
TEST(Progress, SilentOffATerminal) {
  std::FILE* f = std::tmpfile();
  {
    tools::Progress progress(f, 0, 1000);
    progress.update(500);
    progress.clear();
  }
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

// The last line of what a program said, however it came: in pieces split anywhere, ended
// by '\r' as progress output is, after megabytes of other lines, longer than what is kept.
TEST(MessageTail, KeepsTheEndAndGivesTheLastLine) {
  constexpr std::size_t kKept = 4096;
  struct Case {
    std::vector<std::string> pieces;
    std::string last_line;
  };
  const Case cases[] = {
      {{"first\nsecond\n"}, "second"},
      {{"fir", "st\nsec", "ond", "\n\n  \n"}, "second"},
      {{"frame=1\rframe=2\r", "Conversion failed!\r\n"}, "Conversion failed!"},
      {{std::string(3'000'000, 'x') + "\n", "Unknown encoder libx264\n"}, "Unknown encoder libx264"},
      {{"a\n", std::string(10'000, 'y')}, std::string(kKept, 'y')},  // its end only
      {{"bad \033[2J\a name\n"}, "bad \033[2J\a name"},
      {{"\n\r\n"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    tools::MessageTail tail(kKept);
    for (const std::string& piece : c.pieces) {
      tail.append(piece.data(), piece.size());
      ASSERT_LE(tail.kept_bytes(), kKept);
    }
    EXPECT_EQ(tail.last_line(), c.last_line) << (c.pieces.empty() ? "" : c.pieces.back().substr(0, 40));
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
  std::ifstream in(temp / "clip.gif", std::ios::binary);
  const GifTables tables = gif_tables({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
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

// Text echoed in a message: control characters, C1 controls and bytes that are not UTF-8
// become escapes, a backslash is doubled so that each escape reads one way, and letters
// of any script pass as they are.
TEST(Printable, EscapesWhatWouldBreakTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path.png", "plain/path.png"},
      {"12\n", "12\\n"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e"},
      {"c1 \xc2\x9b here", "c1 \\xc2\\x9b here"},                        // U+009B, a terminal's CSI
      {"bad \xff \xc3", "bad \\xff \\xc3"},                             // not UTF-8, cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},                     // "/" spelled in two bytes
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(tools::printable(text), shown) << shown;
}

}  // namespace
