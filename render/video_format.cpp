#include "render/video_format.h"

#include <algorithm>
#include <cctype>

#include "device/canvas.h"

namespace tools {
namespace {

// What an encoder may hold at once, by the size of a frame. Left to themselves, x264 and
// libvpx start a thread or more a core and look tens of frames ahead, and every frame
// they hold costs several bytes a pixel: memory then grows with the machine's cores, and
// at scale 16, where one 4:2:0 frame is 118 MB, it ran to gigabytes. Up to scale 2 (a
// frame of a megabyte or two) four threads and a 20-frame look-ahead cost little; from
// there on threads, look-ahead and reference frames shrink as the frames grow.
struct Holding {
  int x264_threads;
  int lookahead_frames;  // x264's rc-lookahead, libvpx's lag-in-frames
  int x264_refs;         // 0 keeps the preset's
  bool x264_bframes;     // each B-frame the encoder may queue is one more frame held
};

Holding holding_for(int scale) {
  const int area = scale * scale;  // in frames of 640 x 480
  return {.x264_threads = area <= 4 ? 4 : area <= 16 ? 2 : 1,
          .lookahead_frames = std::min(20, 80 / area),
          .x264_refs = area <= 4 ? 0 : area <= 16 ? 2 : 1,
          .x264_bframes = area <= 16};
}

std::vector<std::string> x264_holding(const Holding& h) {
  std::vector<std::string> args = {"-threads", std::to_string(h.x264_threads), "-rc-lookahead",
                                   std::to_string(h.lookahead_frames)};
  if (h.x264_refs > 0) args.insert(args.end(), {"-refs", std::to_string(h.x264_refs)});
  if (!h.x264_bframes) args.insert(args.end(), {"-bf", "0"});
  return args;
}

std::vector<std::string> vp9_holding(const Holding& h) {
  // libvpx's threads share its buffers, which grow with the frame, not with the threads,
  // so it keeps four at every size; its look-ahead holds whole frames.
  std::vector<std::string> args = {"-threads", "4", "-lag-in-frames", std::to_string(h.lookahead_frames)};
  // An alternate reference frame is built from frames looked ahead at.
  if (h.lookahead_frames == 0) args.insert(args.end(), {"-auto-alt-ref", "0"});
  return args;
}

}  // namespace

std::optional<VideoFormat> video_format_of(const std::string& path) {
  if (path == "-") return VideoFormat::y4m;
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const VideoFormat f : {VideoFormat::y4m, VideoFormat::mp4, VideoFormat::webm, VideoFormat::mkv, VideoFormat::gif}) {
    if (ext == extension_of(f)) return f;
  }
  return std::nullopt;
}

const char* extension_of(VideoFormat format) {
  switch (format) {
    case VideoFormat::y4m: return ".y4m";
    case VideoFormat::mp4: return ".mp4";
    case VideoFormat::webm: return ".webm";
    case VideoFormat::mkv: return ".mkv";
    case VideoFormat::gif: return ".gif";
  }
  return "";
}

bool carries_chapters(VideoFormat format) {
  return format == VideoFormat::mp4 || format == VideoFormat::webm || format == VideoFormat::mkv;
}

bool gif_can_show(int fps) { return fps >= 1 && fps <= 50 && 100 % fps == 0; }

std::vector<std::string> ffmpeg_arguments(VideoFormat format, int fps, int scale, const std::string& out_path) {
  const std::string size = std::to_string(device::Canvas::width) + "x" + std::to_string(device::Canvas::height);
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                                   "-framerate", std::to_string(fps), "-i", "pipe:0"};
  // Nearest neighbour keeps every pixel a sharp square block.
  const std::string scaled = "scale=" + std::to_string(device::Canvas::width * scale) + ":" +
                             std::to_string(device::Canvas::height * scale) + ":flags=neighbor+accurate_rnd";
  // 4:2:0, which every player and browser plays, in BT.709 and tagged so: untagged video
  // of this size or larger is taken for BT.709 by some players and BT.601 by others.
  // From scale 2 up every 2 x 2 chroma block is one source pixel, so no colour bleeds.
  const std::vector<std::string> yuv420 = {
      "-vf", scaled + ":out_color_matrix=bt709:out_range=tv,format=yuv420p",
      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
  const auto add = [&](const std::vector<std::string>& more) { args.insert(args.end(), more.begin(), more.end()); };
  // The chapters are a second input with no streams: only the frames are mapped from
  // the first, only the chapters (with their titles) from the second.
  if (carries_chapters(format)) add({"-f", "ffmetadata", "-i", "pipe:3", "-map", "0:v", "-map_chapters", "1"});
  const Holding holding = holding_for(scale);
  switch (format) {
    case VideoFormat::mp4:
      // Flat colours and hard edges: the animation tuning and a low CRF keep them clean.
      add(yuv420);
      add({"-c:v", "libx264", "-preset", "slow", "-tune", "animation", "-crf", "16"});
      add(x264_holding(holding));
      add({"-movflags", "+faststart", "-f", "mp4"});
      break;
    case VideoFormat::webm:
      add(yuv420);
      add({"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "good", "-cpu-used", "2", "-row-mt", "1"});
      add(vp9_holding(holding));
      add({"-f", "webm"});
      break;
    case VideoFormat::mkv:
      // The lossless master: RGB H.264 at quantiser 0 decodes to exactly the pixels sent.
      add({"-vf", scaled, "-c:v", "libx264rgb", "-qp", "0", "-preset", "medium", "-pix_fmt", "rgb24"});
      add(x264_holding(holding));
      add({"-f", "matroska"});
      break;
    case VideoFormat::gif:
      add({"-f", "ppm_pipe", "-i", "pipe:3", "-filter_complex",
           "[0:v]" + scaled + "[big];[big][1:v]paletteuse=dither=none", "-loop", "0",
           // ffmpeg writes a global colour table only with 256 entries (here each colour
           // sixteen times over); without one, every frame carries a table of the
           // palette's distinct colours, the sixteen. Frame-to-frame transparency stays
           // off: with all sixteen entries colours, ffmpeg 5.1 would mark one of them
           // transparent, and pixels of that colour would show the frame before.
           "-global_palette", "0", "-gifflags", "-transdiff", "-f", "gif"});
      break;
    case VideoFormat::y4m:
      break;
  }
  // "file:" so that a name with a colon is never taken for a protocol.
  add({"-y", "file:" + out_path});
  return args;
}

std::string gif_palette() {
  std::string ppm = "P6\n16 16\n255\n";
  for (const device::Rgb& c : device::vga_palette) {
    for (int i = 0; i < 16; ++i) ppm += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  }
  return ppm;
}

}  // namespace tools
