/*
 * Keeps the current picture as full-size Y, Cb and Cr planes and writes it as YUV4MPEG2 frames.
 * show updates the planes, converting only the rows that changed, and write_frames repeats the
 * stored picture, so a still picture is not converted again. The stream format needs write_header
 * once, before the first frame.
 */
#include "y4m_writer.h"

#include <algorithm>
#include <string>

namespace tools {
namespace {

constexpr std::size_t kPlane = static_cast<std::size_t>(device::Canvas::width) * device::Canvas::height;

}  // namespace

Y4mWriter::Y4mWriter(int fps, int scale)
    : fps_(fps), scale_(scale), planes_(3 * kPlane), wide_row_(static_cast<std::size_t>(device::Canvas::width) * scale) {}

bool Y4mWriter::write_header(FdWriter& out) {
  // Square pixels, progressive, and the range tag that tools which read it understand.
  const std::string header = "YUV4MPEG2 W" + std::to_string(device::Canvas::width * scale_) + " H" +
                             std::to_string(device::Canvas::height * scale_) + " F" + std::to_string(fps_) +
                             ":1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
  return out.write(header.data(), header.size());
}

void Y4mWriter::show(const device::Canvas& canvas) {
  rows_.update(canvas, [&](int y) {
    const std::uint8_t* in = canvas.row(y);
    const std::size_t at = static_cast<std::size_t>(y) * device::Canvas::width;
    // The three planes lie back to back, so a pixel has the same offset in each, kPlane bytes
    // apart.
    std::uint8_t* luma = planes_.data() + at;
    std::uint8_t* cb = luma + kPlane;
    std::uint8_t* cr = cb + kPlane;
    for (int x = 0; x < device::Canvas::width; ++x) {
      const YCbCr c = palette_ycbcr[in[x] & 15];
      luma[x] = c.y;
      cb[x] = c.cb;
      cr[x] = c.cr;
    }
  });
}

bool Y4mWriter::write_frames(FdWriter& out, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    if (!write_frame(out)) return false;
  }
  return true;
}

bool Y4mWriter::write_frame(FdWriter& out) {
  static constexpr char kFrame[] = "FRAME\n";
  // The size leaves out the string's terminating null, which is not part of the frame marker.
  if (!out.write(kFrame, sizeof kFrame - 1)) return false;
  // Unscaled, the planes already have the layout of a frame and go out in one write.
  if (scale_ == 1) return out.write(planes_.data(), planes_.size());
  const auto scale = static_cast<std::size_t>(scale_);
  // One loop runs through all three planes in order, as they share a row width. At scale 2 a row
  // starting 10, 20 becomes 10, 10, 20, 20 and is written twice.
  for (int row = 0; row < 3 * device::Canvas::height; ++row) {
    const std::uint8_t* in = planes_.data() + static_cast<std::size_t>(row) * device::Canvas::width;
    std::uint8_t* wide = wide_row_.data();
    for (int x = 0; x < device::Canvas::width; ++x, wide += scale) std::fill(wide, wide + scale, in[x]);
    for (std::size_t k = 0; k < scale; ++k) {
      if (!out.write(wide_row_.data(), wide_row_.size())) return false;
    }
  }
  return true;
}

}  // namespace tools
