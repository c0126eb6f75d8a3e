/*
 * Turns canvases into video through two sinks, a Y4M writer and a pipe to ffmpeg. In both, show()
 * only updates a stored picture and write() sends it as often as asked, so show() must come first.
 * For Y4M, start() has to precede write(), because the header opens the stream.
 */
#include "render/video_out.h"

#include <utility>

#include "render/write_failure.h"

namespace tools {

Y4mOut::Y4mOut(FdWriter& out, std::string name, int fps, int scale)
    : out_(out), name_(std::move(name)), writer_(fps, scale) {}

bool Y4mOut::start() { return writer_.write_header(out_); }

void Y4mOut::show(const device::Canvas& canvas) { writer_.show(canvas); }

bool Y4mOut::write(std::int64_t frames) { return writer_.write_frames(out_, frames); }

std::string Y4mOut::error() const { return cannot_write(name_, "", out_.error()); }

FfmpegOut::FfmpegOut(FfmpegPipe& pipe, std::string output_path)
    : pipe_(pipe),
      output_path_(std::move(output_path)),
      rgb_(static_cast<std::size_t>(device::Canvas::width) * device::Canvas::height * 3) {}

void FfmpegOut::show(const device::Canvas& canvas) {
  for (const device::Span& span : changes_.update(canvas)) {
    const std::uint8_t* in = canvas.row(span.y);
    // Rows are packed at three bytes a pixel: with a width of 640, y = 2 and x0 = 10 start at byte
    // (2 * 640 + 10) * 3 = 3870.
    std::uint8_t* out = rgb_.data() + (static_cast<std::size_t>(span.y) * device::Canvas::width + span.x0) * 3;
    for (int x = span.x0; x < span.x1; ++x, out += 3) {
      // The mask keeps the index within the sixteen colours.
      const device::Rgb c = device::vga_palette[in[x] & 15];
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
  }
}

bool FfmpegOut::write(std::int64_t frames) {
  for (std::int64_t i = 0; i < frames; ++i) {
    if (!pipe_.write(rgb_.data(), rgb_.size())) return false;
  }
  return true;
}

bool FfmpegOut::finish() { return pipe_.finish(output_path_); }

std::string FfmpegOut::error() const { return pipe_.error(); }

}  // namespace tools
