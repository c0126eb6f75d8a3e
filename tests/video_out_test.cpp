// The video outputs: each picture goes out whole and exact, though only what changed
// since the last one is converted again.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "device/canvas.h"
#include "common/fd_writer.h"
#include "render/ffmpeg_pipe.h"
#include "tests/support/temp_dir.h"
#include "render/video_out.h"

namespace {

// A sequence of pictures, each a few strokes away from the one before (across the
// tracker's chunks and inside one), and the last back to the first.
std::vector<device::Canvas> pictures() {
  std::mt19937 rng(12);
  std::vector<device::Canvas> all(1);
  for (int i = 0; i < 5; ++i) {
    device::Canvas next = all.back();
    for (int stroke = 0; stroke < 6; ++stroke) {
      const int y = static_cast<int>(rng() % device::Canvas::height);
      const int x0 = static_cast<int>(rng() % device::Canvas::width);
      const int x1 = std::min(device::Canvas::width, x0 + 1 + static_cast<int>(rng() % 90));
      const auto colour = static_cast<std::uint8_t>(rng() % 16);
      for (int x = x0; x < x1; ++x) next.row(y)[x] = colour;
    }
    next.row(479)[639] = static_cast<std::uint8_t>(i);
    all.push_back(next);
  }
  all.push_back(all.front());
  return all;
}

std::string contents(std::FILE* f) {
  std::fseek(f, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  return bytes;
}

// The stream of pictures, each written frames_each times, by one Y4mOut.
std::string y4m_of(const std::vector<device::Canvas>& shown, int scale, std::int64_t frames_each) {
  std::FILE* f = std::tmpfile();
  {
    tools::FdWriter out(fileno(f), nullptr);
    tools::Y4mOut video(out, "v.y4m", 25, scale);
    EXPECT_TRUE(video.start());
    for (const device::Canvas& canvas : shown) {
      video.show(canvas);
      EXPECT_TRUE(video.write(frames_each));
    }
    EXPECT_TRUE(video.finish());
    EXPECT_TRUE(out.flush());
  }
  std::string bytes = contents(f);
  std::fclose(f);
  return bytes;
}

// Each frame of a stream of changing pictures is the frame a writer that saw only that
// picture makes.
TEST(Y4mOut, EachFrameIsItsPictureConvertedWhole) {
  const std::vector<device::Canvas> shown = pictures();
  for (const int scale : {1, 2}) {
    const std::string stream = y4m_of(shown, scale, 1);
    const std::string header = stream.substr(0, stream.find('\n') + 1);
    std::string expected = header;
    for (const device::Canvas& canvas : shown) {
      const std::string alone = y4m_of({canvas}, scale, 1);
      expected += alone.substr(header.size());
    }
    EXPECT_TRUE(stream == expected) << "scale " << scale;
  }
}

TEST(Y4mOut, AFailedWriteIsReportedWithItsReason) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  tools::FdWriter out(fileno(full), nullptr, 4096);
  tools::Y4mOut video(out, "clip.y4m", 60, 1);
  EXPECT_TRUE(video.start()) << "the header waits in the buffer";
  video.show(device::Canvas{});
  EXPECT_FALSE(video.write(1));
  EXPECT_EQ(video.error(), "cannot write clip.y4m: No space left on device");
  std::fclose(full);
}

// The frames ffmpeg is sent, caught by a stand-in that keeps them: packed RGB of every
// picture, each pixel its palette colour.
TEST(FfmpegOut, SendsEachPictureAsPackedRgb) {
  std::signal(SIGPIPE, SIG_IGN);
  const testing_support::TempDir temp("video-out-test");
  const std::string path = temp / "frames.rgb";
  tools::FfmpegPipe pipe;
  ASSERT_TRUE(pipe.start("/bin/sh", {"sh", "-c", "cat > \"$0\"", path})) << pipe.error();
  const std::vector<device::Canvas> shown = pictures();
  std::string expected;
  {
    tools::FfmpegOut video(pipe, path);
    for (const device::Canvas& canvas : shown) {
      video.show(canvas);
      ASSERT_TRUE(video.write(2)) << video.error();
      std::string frame;
      for (const std::uint8_t index : canvas.pixels()) {
        const device::Rgb c = device::vga_palette[index & 15];
        frame += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      }
      expected += frame + frame;
    }
    ASSERT_TRUE(video.finish()) << video.error();
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const std::string sent = contents(f);
  std::fclose(f);
  EXPECT_EQ(sent.size(), expected.size());
  EXPECT_TRUE(sent == expected);
}

}  // namespace
