#include "render/y4m_writer.h"

#include <array>
#include <string>
#include <utility>

namespace tools {
namespace {

constexpr std::size_t kPlane = static_cast<std::size_t>(device::Canvas::width) * device::Canvas::height;

// Converts count pixels of a canvas row to the three planes, each pixel S bytes wide. S
// is a constant of each instance, so the inner loop becomes plain stores; a loop to a
// run-time width would be turned into a call to memset for every pixel.
template <std::size_t S>
void widen(const std::uint8_t* in, std::size_t count, std::uint8_t* luma, std::uint8_t* cb, std::uint8_t* cr) {
  for (std::size_t x = 0; x < count; ++x) {
    const YCbCr c = palette_ycbcr[in[x] & 15];
    for (std::size_t k = 0; k < S; ++k) {
      luma[x * S + k] = c.y;
      cb[x * S + k] = c.cb;
      cr[x * S + k] = c.cr;
    }
  }
}

using Widen = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::uint8_t*, std::uint8_t*);

template <std::size_t... S>
constexpr std::array<Widen, sizeof...(S)> widen_table(std::index_sequence<S...> /*scales*/) {
  return {&widen<S>...};
}

// widen_row[s] for every scale the tool takes, 1 to 16.
constexpr auto widen_row = widen_table(std::make_index_sequence<17>{});

}  // namespace

Y4mWriter::Y4mWriter(int fps, int scale) : fps_(fps), scale_(scale), planes_(3 * kPlane * static_cast<std::size_t>(scale)) {}

bool Y4mWriter::write_header(FdWriter& out) const {
  // Square pixels, progressive, and the range tag that tools which read it understand.
  const std::string header = "YUV4MPEG2 W" + std::to_string(device::Canvas::width * scale_) + " H" +
                             std::to_string(device::Canvas::height * scale_) + " F" + std::to_string(fps_) +
                             ":1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
  return out.write(header.data(), header.size());
}

void Y4mWriter::show(const device::Canvas& canvas) {
  const auto scale = static_cast<std::size_t>(scale_);
  const std::size_t row_bytes = device::Canvas::width * scale;
  const std::size_t plane_bytes = kPlane * scale;
  for (const device::Span& span : changes_.update(canvas)) {
    const auto x0 = static_cast<std::size_t>(span.x0);
    std::uint8_t* luma = planes_.data() + static_cast<std::size_t>(span.y) * row_bytes + x0 * scale;
    std::uint8_t* cb = luma + plane_bytes;
    std::uint8_t* cr = cb + plane_bytes;
    widen_row[scale](canvas.row(span.y) + x0, static_cast<std::size_t>(span.x1 - span.x0), luma, cb, cr);
  }
}

bool Y4mWriter::write_frames(FdWriter& out, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    if (!write_frame(out)) return false;
  }
  return true;
}

bool Y4mWriter::write_frame(FdWriter& out) {
  static constexpr char kFrame[] = "FRAME\n";
  if (!out.write(kFrame, sizeof kFrame - 1)) return false;
  if (scale_ == 1) return out.write(planes_.data(), planes_.size());
  // Each row, already widened, goes out scale times.
  const std::size_t row_bytes = static_cast<std::size_t>(device::Canvas::width) * scale_;
  for (std::size_t at = 0; at < planes_.size(); at += row_bytes) {
    for (int k = 0; k < scale_; ++k) {
      if (!out.write(planes_.data() + at, row_bytes)) return false;
    }
  }
  return true;
}

}  // namespace tools
