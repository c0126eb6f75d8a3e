// The .y4m stream: the colours converted to BT.601 and the frames of each picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "device/canvas.h"
#include "common/fd_writer.h"
#include "render/y4m_writer.h"

namespace {

// The table is the exact BT.601 conversion, rounded once; a few levels known by heart.
TEST(Ycbcr, PaletteInBt601LimitedRange) {
  for (std::size_t i = 0; i < 16; ++i) {
    const device::Rgb c = device::vga_palette[i];
    const double r = c.r / 255.0;
    const double g = c.g / 255.0;
    const double b = c.b / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    // A level rounded once is at most 0.5 from the exact value. Luma spans 219 steps up from 16;
    // white has y = 1 and gives 235.
    EXPECT_NEAR(tools::palette_ycbcr[i].y, 16 + 219 * y, 0.5) << i;
    // The divisors 1.772 and 1.402 bring b - y and r - y into -0.5 to 0.5, so chroma stays within
    // 112 of 128. A grey has no difference and gives exactly 128.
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
    // The bytes wait in the writer's buffer, so they must be flushed before the file is measured
    // below.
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
  // ASSERT_TRUE returns from this lambda only, not from the test; the size check below then
  // catches a stream cut short.
  const std::string bytes = written([&](tools::FdWriter& out) {
    tools::Y4mWriter writer(25, kScale);
    ASSERT_TRUE(writer.write_header(out));
    writer.show(first);
    ASSERT_TRUE(writer.write_frames(out, 2));
    writer.show(second);
    ASSERT_TRUE(writer.write_frames(out, 1));
  });
  const std::string header = "YUV4MPEG2 W1920 H1440 F25:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
  // Six bytes of "FRAME\n", then three full planes, since 4:4:4 does not shrink chroma: 6 + 3 *
  // 1920 * 1440 = 8294406.
  constexpr std::size_t kFrame = 6 + 3 * static_cast<std::size_t>(kW) * kH;
  ASSERT_EQ(bytes.size(), header.size() + 3 * kFrame);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  const auto plane_at = [&](int frame, int plane, int x, int y) {
    // Planes follow one another without padding. In plane 1, the point (902, 601) lies (1440 +
    // 601) * 1920 + 902 = 3919622 bytes after the frame's marker.
    const std::size_t at = header.size() + frame * kFrame + 6 + (static_cast<std::size_t>(plane) * kH + y) * kW + x;
    // Where char is signed, levels from 128 up would read as negative without the cast.
    return static_cast<std::uint8_t>(bytes[at]);
  };
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(bytes.substr(header.size() + frame * kFrame, 6), "FRAME\n");
    for (int plane = 0; plane < 3; ++plane) {
      const auto level = [&](int index) {
        const tools::YCbCr c = tools::palette_ycbcr[index];
        return plane == 0 ? c.y : plane == 1 ? c.cb : c.cr;
      };
      // Canvas pixel (0, 0) covers columns and rows 0 to 2, so (2, 2) is the last point of its
      // block and (3, 0) already belongs to the next pixel.
      EXPECT_EQ(plane_at(frame, plane, 2, 2), level(14));
      EXPECT_EQ(plane_at(frame, plane, 3, 0), level(0));
      EXPECT_EQ(plane_at(frame, plane, kW - 3, kH - 1), level(1));
      EXPECT_EQ(plane_at(frame, plane, kW - 4, kH - 1), level(0));
      // 902 / 3 = 300 and 601 / 3 = 200, the one pixel that differs in the second picture. Frames
      // 0 and 1 repeat the first picture, so only frame 2 shows colour 4.
      EXPECT_EQ(plane_at(frame, plane, 902, 601), level(frame == 2 ? 4 : 0));
    }
  }
}

}  // namespace
