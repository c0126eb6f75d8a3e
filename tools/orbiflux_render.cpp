// orbiflux-render: plays the show on a virtual clock, without a display and as fast as
// the machine draws, and writes what it did (a call trace) or what was on view (a still,
// a video, a folder of every distinct screen). Everything streams: each output is
// written as the show reaches it, so memory stays flat however long the show runs.
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "console.h"
#include "device.h"
#include "fd_writer.h"
#include "ffmpeg_pipe.h"
#include "frame_clock.h"
#include "graphics.h"
#include "orbiflux.h"
#include "output.h"
#include "orbiflux_version.h"
#include "output_file.h"
#include "output_folder.h"
#include "output_target.h"
#include "png_writer.h"
#include "printable.h"
#include "progress.h"
#include "region.h"
#include "row_tracker.h"
#include "shrink.h"
#include "video_format.h"
#include "y4m_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: orbiflux-render OUTPUT... [--from MS] [--to MS] [--scale N]\n"
    "Plays the show headless on a virtual clock, much faster than real time, and writes\n"
    "what it did or showed. Show times are milliseconds from the start of the show.\n"
    "outputs (any together, in one run):\n"
    "  --trace FILE   every call the show makes on the graphics device, one line each;\n"
    "                 '-' writes to standard output\n"
    "  --png FILE     the screen on view at show time --at, as an indexed-colour PNG\n"
    "  --at MS        the show time of --png (0 or more)\n"
    "  --crop X,Y,W,H only the region of the --png still W x H pixels wide from column X,\n"
    "                 row Y (e.g. 451,196,64,64); --scale enlarges what is left\n"
    "  --size WxH     the --png still (or its --crop) shrunk to W x H pixels, each the\n"
    "                 average of the area it covers, as a truecolour PNG (not with --scale)\n"
    "  --video FILE   what a monitor refreshing --fps times a second would have shown;\n"
    "                 the extension picks the format:\n"
    "                   .y4m   uncompressed 4:4:4, BT.601 limited range, converted exactly,\n"
    "                          written by this tool; '-' writes it to standard output\n"
    "                   .mp4   H.264, 4:2:0 for every player (BT.709)         needs ffmpeg\n"
    "                   .webm  VP9, 4:2:0 (BT.709)                            needs ffmpeg\n"
    "                   .mkv   lossless RGB H.264, the exact pixels           needs ffmpeg\n"
    "                   .gif   the sixteen colours, undithered, looping       needs ffmpeg\n"
    "  --fps N        frames a second of --video, 1 to 1000 (default 60; .gif 50, and a\n"
    "                 .gif takes only 1, 2, 4, 5, 10, 20, 25 or 50)\n"
    "  --frames DIR   every distinct screen as a PNG named by the show time it came on\n"
    "                 view (e.g. 012345.png); DIR must be new, empty or an earlier\n"
    "                 --frames folder, which is replaced whole\n"
    "options:\n"
    "  --from MS      start --video, --frames and --trace at this show time (default 0)\n"
    "  --to MS        end them before this show time (default: the end of the show;\n"
    "                 past the end, the last screen stays on view)\n"
    "  --scale N      enlarge every image N times, 1 to 16 (default 1); from 2 up the\n"
    "                 4:2:0 formats keep every colour edge sharp\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "A progress bar appears on standard error when it is a terminal. The outputs appear\n"
    "under their names together, once all are complete; on any error or interruption\n"
    "none does, and nothing is left behind.\n"
    "examples:\n"
    "  orbiflux-render --trace show.trace\n"
    "  orbiflux-render --png logo.png --at 9000 --scale 2\n"
    "  orbiflux-render --png icon.png --at 4000 --crop 451,196,64,64 --size 32x32\n"
    "  orbiflux-render --video show.mp4 --scale 2\n"
    "  orbiflux-render --video master.y4m --fps 60\n"
    "  orbiflux-render --video wipe.gif --fps 25 --from 1500 --to 4000\n"
    "  orbiflux-render --frames screens --from 0 --to 3000 --scale 3\n"
    "  orbiflux-render --video - | x264 --demuxer y4m -o show.264 -\n";

// Times and rates are kept small enough that their products fit in 64 bits.
constexpr std::int64_t kMaxTimeMs = 1'000'000'000'000;
constexpr int kMaxFps = 1000;

struct Options {
  std::string trace;
  std::string png;
  std::optional<std::int64_t> at_ms;
  std::optional<tools::Region> crop;
  std::optional<tools::PixelSize> size;
  std::string video;
  std::optional<tools::VideoFormat> format;
  std::optional<int> fps;
  std::string frames;
  std::int64_t from_ms = 0;
  std::optional<std::int64_t> to_ms;
  bool clipped = false;  // --from or --to given
  int scale = 1;

  // The outputs that run over a stretch of show time.
  bool spans_time() const { return !trace.empty() || !video.empty() || !frames.empty(); }
  int frames_per_second() const { return fps.value_or(format == tools::VideoFormat::gif ? 50 : 60); }
};

// Every message is one line: what the user or the file system supplied is escaped.
void say(const std::string& message) { std::fprintf(stderr, "orbiflux-render: %s\n", tools::printable(message).c_str()); }

[[noreturn]] void usage_error(const std::string& message) {
  say(message + " (see orbiflux-render --help)");
  std::exit(2);
}

std::int64_t parse_number(std::string_view option, std::string_view text, std::int64_t lo, std::int64_t hi,
                          const char* what = "a whole number") {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    usage_error(std::string(option) + " takes " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not '" + std::string(text) + "'");
  }
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  std::vector<std::string_view> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::printf("orbiflux-render %s\n", orbiflux::version);
      std::exit(0);
    }
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
      for (const std::string_view s : seen) {
        if (s == arg) usage_error(std::string(arg) + " is given twice");
      }
      seen.push_back(arg);
      return argv[++i];
    };
    const auto time = [&](std::string_view text) {
      return parse_number(arg, text, 0, kMaxTimeMs, "a show time in milliseconds");
    };
    if (arg == "--trace") {
      o.trace = value();
    } else if (arg == "--png") {
      o.png = value();
    } else if (arg == "--at") {
      o.at_ms = time(value());
    } else if (arg == "--crop") {
      const std::string_view text = value();
      o.crop = tools::parse_region(text);
      if (!o.crop) {
        usage_error("--crop takes X,Y,W,H, a region of at least one pixel inside the 640 x 480 screen, not '" +
                    std::string(text) + "'");
      }
    } else if (arg == "--size") {
      const std::string_view text = value();
      o.size = tools::parse_size(text);
      if (!o.size) usage_error("--size takes WxH, from 1x1 to 640x480, not '" + std::string(text) + "'");
    } else if (arg == "--video") {
      o.video = value();
    } else if (arg == "--fps") {
      o.fps = static_cast<int>(parse_number(arg, value(), 1, kMaxFps));
    } else if (arg == "--frames") {
      o.frames = value();
    } else if (arg == "--from") {
      o.from_ms = time(value());
      o.clipped = true;
    } else if (arg == "--to") {
      o.to_ms = time(value());
      o.clipped = true;
    } else if (arg == "--scale") {
      o.scale = static_cast<int>(parse_number(arg, value(), 1, 16));
    } else {
      usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (o.png.empty() != !o.at_ms.has_value()) usage_error("--png and --at go together");
  if ((o.crop || o.size) && o.png.empty()) usage_error("--crop and --size shape the --png still");
  if (o.size) {
    const tools::Region region = o.crop.value_or(tools::Region{});
    if (o.scale != 1) usage_error("--size shrinks the still and --scale enlarges it: give one of them");
    if (o.size->width > region.width || o.size->height > region.height) {
      usage_error("--size " + std::to_string(o.size->width) + "x" + std::to_string(o.size->height) +
                  " is larger than the picture it shrinks, " + std::to_string(region.width) + "x" +
                  std::to_string(region.height));
    }
  }
  if (!o.spans_time() && o.png.empty()) {
    usage_error("nothing to write: give --video FILE, --frames DIR, --png FILE --at MS or --trace FILE");
  }
  if (!o.video.empty()) {
    o.format = tools::video_format_of(o.video);
    if (!o.format) {
      usage_error("--video takes a file ending in .y4m, .mp4, .webm, .mkv or .gif (or '-' for .y4m on standard "
                  "output), not '" + o.video + "'");
    }
    if (*o.format == tools::VideoFormat::gif && !tools::gif_can_show(o.frames_per_second())) {
      usage_error("a .gif shows each frame a whole number of hundredths of a second, two or more: --fps " +
                  std::to_string(o.frames_per_second()) + " cannot be shown exactly; use 50, 25, 20, 10, 5, 4, 2 or 1");
    }
  } else if (o.fps) {
    usage_error("--fps goes with --video");
  }
  if (o.clipped && !o.spans_time()) usage_error("--from and --to cut --video, --frames and --trace; --png takes --at");
  if (o.to_ms && *o.to_ms <= o.from_ms) {
    usage_error("--to " + std::to_string(*o.to_ms) + " must come after --from " + std::to_string(o.from_ms));
  }
  int to_stdout = 0;
  for (const std::string* path : {&o.trace, &o.png, &o.video}) to_stdout += *path == "-" ? 1 : 0;
  if (to_stdout > 1) usage_error("only one output can go to standard output");
  if (o.frames == "-") usage_error("--frames takes a folder, not standard output");
  return o;
}

// Why the show stopped before its end.
struct Done {};           // every output has all it needs
struct Interrupted {};    // a signal asked the tool to stop
struct Failure {          // an output could not be written
  std::string message;
};

volatile std::sig_atomic_t g_signal = 0;
// A stop request is noticed between writes. One that comes just before a write to a
// reader that has stopped reading would leave that write blocked for as long as the
// reader waits; an alarm every second from the request on interrupts it (no SA_RESTART),
// so the run always gets to notice.
extern "C" void on_alarm(int /*signal*/) { alarm(1); }
extern "C" void on_signal(int signal) {
  g_signal = signal;
  alarm(1);
}

// Writes each traced call made at a show time in [from, to), as it happens, so a trace
// of any length takes no memory. A write that fails stops the writing; the run notices
// at the next wait (a trace line cannot throw: it is written as it goes out of scope).
class TraceWriter final : public device::TraceSink {
 public:
  // On a terminal each line goes out as it is made, as a terminal's reader expects.
  TraceWriter(tools::FdWriter* out, std::string name, bool line_by_line, const device::HeadlessDisplay& clock,
              std::int64_t from_ms, std::int64_t to_ms)
      : out_(out), name_(std::move(name)), line_by_line_(line_by_line), clock_(clock), from_ms_(from_ms), to_ms_(to_ms) {}
  void call(std::string_view line) override {
    const std::int64_t now = clock_.now_ms();
    if (out_ == nullptr || out_->error() != 0 || now < from_ms_ || now >= to_ms_) return;
    if (out_->write(line.data(), line.size()) && line_by_line_) out_->flush();
  }
  bool failed() const { return out_ != nullptr && out_->error() != 0; }
  std::string error() const { return tools::cannot_write(name_, std::strerror(out_->error())); }

 private:
  tools::FdWriter* out_;
  std::string name_;
  bool line_by_line_;
  const device::HeadlessDisplay& clock_;
  std::int64_t from_ms_;
  std::int64_t to_ms_;
};

// Where video frames go: a picture to show, then written as many frames as it lasts.
class VideoOut {
 public:
  virtual ~VideoOut() = default;
  virtual void show(const device::Canvas& canvas) = 0;
  virtual bool write(std::int64_t frames) = 0;
  // Sends what is still held back; the file is complete when this returns true.
  virtual bool finish() = 0;
  virtual std::string error() const = 0;
};

// Writes the frames into the output file's writer, which keeps the first failure's errno;
// the file's own finish flushes the rest.
class Y4mOut final : public VideoOut {
 public:
  Y4mOut(tools::FdWriter& out, std::string name, int fps, int scale)
      : out_(out), name_(std::move(name)), writer_(fps, scale) {}
  bool start() { return writer_.write_header(out_); }
  void show(const device::Canvas& canvas) override { writer_.show(canvas); }
  bool write(std::int64_t frames) override { return writer_.write_frames(out_, frames); }
  bool finish() override { return true; }
  std::string error() const override { return tools::cannot_write(name_, std::strerror(out_.error())); }

 private:
  tools::FdWriter& out_;
  std::string name_;
  tools::Y4mWriter writer_;
};

// Sends frames to ffmpeg as packed 8-bit RGB, at scale 1: ffmpeg enlarges them itself.
class FfmpegOut final : public VideoOut {
 public:
  FfmpegOut(tools::FfmpegPipe& pipe, std::string output_path)
      : pipe_(pipe),
        output_path_(std::move(output_path)),
        rgb_(static_cast<std::size_t>(device::Canvas::width) * device::Canvas::height * 3) {}
  void show(const device::Canvas& canvas) override {
    rows_.update(canvas, [&](int y) {
      const std::uint8_t* in = canvas.row(y);
      std::uint8_t* out = rgb_.data() + static_cast<std::size_t>(y) * device::Canvas::width * 3;
      for (int x = 0; x < device::Canvas::width; ++x, out += 3) {
        const device::Rgb c = device::vga_palette[in[x] & 15];
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
      }
    });
  }
  bool write(std::int64_t frames) override {
    for (std::int64_t i = 0; i < frames; ++i) {
      if (!pipe_.write(rgb_.data(), rgb_.size())) return false;
    }
    return true;
  }
  bool finish() override { return pipe_.finish(output_path_); }
  std::string error() const override { return pipe_.error(); }

 private:
  tools::FfmpegPipe& pipe_;
  std::string output_path_;
  tools::RowTracker rows_;
  std::vector<std::uint8_t> rgb_;
};

bool is_frame_name(const std::string& name) {
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
  for (std::size_t i = 0; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Receives every wait of the show and hands each output what falls in it.
class Capture final : public device::FrameSink {
 public:
  struct Outputs {
    std::optional<std::int64_t> still_at_ms;
    VideoOut* video = nullptr;
    tools::FrameClock clock;
    std::optional<std::int64_t> video_frames;  // with --to; otherwise up to the end
    tools::OutputFolder* frames = nullptr;
    int name_digits = 6;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = std::numeric_limits<std::int64_t>::max();
    int scale = 1;
    std::int64_t stop_ms = std::numeric_limits<std::int64_t>::max();
    tools::Progress* progress = nullptr;
  };

  explicit Capture(const Outputs& outputs) : o_(outputs) {}
  // The trace, whose write failures end the run at the next wait.
  void watch(const TraceWriter* trace) { trace_ = trace; }

  void on_delay(const device::Canvas& canvas, std::int64_t start_ms, int ms) override {
    if (g_signal != 0) throw Interrupted{};
    if (trace_ != nullptr && trace_->failed()) throw Failure{trace_->error()};
    if (o_.progress != nullptr) o_.progress->update(start_ms);
    const std::int64_t end_ms = start_ms + ms;
    if (o_.still_at_ms && !still_ && *o_.still_at_ms >= start_ms && *o_.still_at_ms < end_ms) still_ = canvas;
    if (o_.video != nullptr) {
      const tools::FrameClock::Range range = o_.clock.during(start_ms, ms);
      const std::int64_t last = o_.video_frames ? std::min(range.last, *o_.video_frames) : range.last;
      if (range.first < last) video(canvas, range.first, last);
    }
    // A wait of no time is never on view.
    if (o_.frames != nullptr && ms > 0 && end_ms > o_.from_ms && start_ms < o_.to_ms) {
      screen(canvas, std::max(start_ms, o_.from_ms));
    }
    if (end_ms >= o_.stop_ms) throw Done{};
  }

  // The show has ended at end_ms with final on view, which stays on view after it.
  void ended(const device::Canvas& final, std::int64_t end_ms) {
    if (o_.still_at_ms && !still_) still_ = final;
    if (o_.video != nullptr && o_.video_frames) {
      const std::int64_t first = o_.clock.first_at_or_after(end_ms);
      if (first < *o_.video_frames) video(final, first, *o_.video_frames);
    }
    if (o_.frames != nullptr && end_ms < o_.to_ms) screen(final, std::max(end_ms, o_.from_ms));
  }

  const std::optional<device::Canvas>& still() const { return still_; }

 private:
  // Frames first to last - 1 of one picture, a second of them at a time, so that a long
  // hold past the end of the show moves the progress bar and stops at a signal.
  void video(const device::Canvas& canvas, std::int64_t first, std::int64_t last) const {
    o_.video->show(canvas);
    for (std::int64_t k = first; k < last;) {
      const std::int64_t n = std::min<std::int64_t>(last - k, o_.clock.fps);
      if (g_signal != 0 || !o_.video->write(n)) {
        if (g_signal != 0) throw Interrupted{};
        throw Failure{o_.video->error()};
      }
      k += n;
      if (o_.progress != nullptr) o_.progress->update(o_.clock.time_ms(k));
    }
  }

  void screen(const device::Canvas& canvas, std::int64_t at_ms) {
    if (last_screen_ && *last_screen_ == canvas) return;
    last_screen_ = canvas;
    char name[32];
    std::snprintf(name, sizeof name, "%0*lld.png", o_.name_digits, static_cast<long long>(at_ms));
    const int scale = o_.scale;
    if (!o_.frames->add(name, [&](tools::FdWriter& out, std::string& error) {
          return tools::write_png(out, canvas, scale, error);
        })) {
      if (g_signal != 0) throw Interrupted{};
      throw Failure{o_.frames->error()};
    }
  }

  Outputs o_;
  const TraceWriter* trace_ = nullptr;
  std::optional<device::Canvas> still_;
  std::optional<device::Canvas> last_screen_;
};

// The length of the show: one run on the virtual clock with nothing recorded.
std::int64_t show_length_ms() {
  auto display = std::make_unique<device::HeadlessDisplay>();
  const device::HeadlessDisplay& clock = *display;
  device::install_display(std::move(display));
  initgraph();
  esitys();
  const std::int64_t length = clock.now_ms();
  closegraph();
  return length;
}

int interrupted() {
  std::fputs("orbiflux-render: interrupted; nothing was written\n", stderr);
  return 128 + g_signal;
}

// Whatever failed, a stop request that came first is the reason.
int fail(const std::string& message) {
  if (g_signal != 0) return interrupted();
  say(message);
  return 2;
}

int digits(std::int64_t value) {
  int n = 1;
  while (value >= 10) value /= 10, ++n;
  return n;
}

// Where each output goes, examined before anything is opened.
struct Targets {
  std::optional<tools::OutputTarget> trace;
  std::optional<tools::OutputTarget> png;
  std::optional<tools::OutputTarget> video;
  std::optional<tools::OutputTarget> frames;
};

// Examines every output named and refuses any two that would meet: the same file under
// two options, or a file inside the folder that --frames replaces. Returns "" when all
// can be written.
std::string examine(const Options& o, Targets& targets) {
  std::string error;
  std::vector<tools::OutputTarget> all;
  const auto file = [&](const char* option, const std::string& name, std::optional<tools::OutputTarget>& target) {
    if (name.empty() || !error.empty()) return;
    target = tools::examine_file(option, name, error);
    if (target) all.push_back(*target);
  };
  file("--trace", o.trace, targets.trace);
  file("--png", o.png, targets.png);
  file("--video", o.video, targets.video);
  if (!o.frames.empty() && error.empty()) {
    targets.frames = tools::examine_folder("--frames", o.frames, error);
    if (targets.frames) all.push_back(*targets.frames);
  }
  return error.empty() ? tools::clash(all) : error;
}

// Opens one file output; binary data is refused on a terminal, as compressors do. A stop
// request that came before the open is not waited out there: a FIFO's open would
// wait for a reader that may never come.
std::string open_file(tools::OutputFile& file, const std::optional<tools::OutputTarget>& target, bool binary) {
  if (!target) return {};
  if (g_signal != 0) return "interrupted";
  if (!file.open(*target, &g_signal)) return file.error();
  if (binary && file.is_terminal()) {
    return tools::cannot_write(target->name, "it is a terminal, which binary data would garble; send it to a file "
                                             "or a pipe");
  }
  return {};
}

int run(const Options& o, const Targets& targets) {
  const int fps = o.frames_per_second();
  const bool through_ffmpeg = o.format && *o.format != tools::VideoFormat::y4m;
  std::string ffmpeg;
  if (through_ffmpeg) {
    ffmpeg = tools::find_on_path("ffmpeg");
    if (ffmpeg.empty()) {
      return fail(std::string("writing a ") + tools::extension_of(*o.format) +
                  " video needs ffmpeg, which is not on PATH; install it (Debian: apt-get install ffmpeg) or write "
                  ".y4m, which needs nothing");
    }
    if (targets.video->kind == tools::OutputTarget::Kind::standard_output) {
      return fail(tools::cannot_write(o.video, "it is standard output, and ffmpeg writes only to a named file"));
    }
  }

  // The show's length is known only by playing it; that costs a fraction of the run, and
  // is paid only when the progress bar needs it or a clip may start after the end.
  const bool terminal = isatty(STDERR_FILENO) != 0;
  const bool open_ended = o.spans_time() && !o.to_ms;
  std::optional<std::int64_t> length_ms;
  if (terminal || (open_ended && o.from_ms > 0)) length_ms = show_length_ms();
  if (length_ms && open_ended && o.from_ms >= *length_ms) {
    return fail("--from " + std::to_string(o.from_ms) + " is at or after the end of the show at " +
                std::to_string(*length_ms) + " ms: nothing to write; give an earlier --from or a --to");
  }

  // Every output is opened before the show starts, so a bad path costs no time. The
  // ffmpeg process is declared after the files, so it has ended before they are removed.
  tools::OutputFile trace_file;
  tools::OutputFile png_file;
  tools::OutputFile video_file;
  tools::OutputFolder frames_folder;
  if (const std::string error = open_file(trace_file, targets.trace, false); !error.empty()) return fail(error);
  if (const std::string error = open_file(png_file, targets.png, true); !error.empty()) return fail(error);
  if (const std::string error = open_file(video_file, targets.video, true); !error.empty()) return fail(error);
  if (targets.frames && !frames_folder.open(*targets.frames, is_frame_name, &g_signal)) {
    return fail(frames_folder.error());
  }
  tools::FfmpegPipe ffmpeg_pipe;
  std::unique_ptr<VideoOut> video;
  if (through_ffmpeg) {
    std::vector<std::string> args = tools::ffmpeg_arguments(*o.format, fps, o.scale, video_file.write_path());
    args.insert(args.begin(), "ffmpeg");
    const std::string palette = *o.format == tools::VideoFormat::gif ? tools::gif_palette() : std::string();
    if (!ffmpeg_pipe.start(ffmpeg, args, palette)) return fail(ffmpeg_pipe.error());
    ffmpeg_pipe.stop_on(&g_signal);
    video = std::make_unique<FfmpegOut>(ffmpeg_pipe, video_file.write_path());
  } else if (o.format) {
    auto y4m = std::make_unique<Y4mOut>(video_file.writer(), o.video, fps, o.scale);
    if (!y4m->start()) return fail(y4m->error());
    video = std::move(y4m);
  }

  Capture::Outputs outputs;
  outputs.still_at_ms = o.at_ms;
  outputs.video = video.get();
  outputs.clock = {fps, o.from_ms};
  if (o.to_ms) outputs.video_frames = outputs.clock.count_until(*o.to_ms);
  outputs.frames = targets.frames ? &frames_folder : nullptr;
  outputs.name_digits = std::max(6, o.to_ms ? digits(*o.to_ms) : 0);
  outputs.from_ms = o.from_ms;
  if (o.to_ms) outputs.to_ms = *o.to_ms;
  outputs.scale = o.scale;
  // With every output bounded, the show is played only as far as they reach.
  if (!open_ended) outputs.stop_ms = std::max(o.spans_time() ? outputs.to_ms : 0, o.at_ms ? *o.at_ms + 1 : 0);
  std::optional<tools::Progress> progress;
  if (length_ms) {
    // The bar covers the clip: what is played of the show, and the frames past its end.
    const std::int64_t played_ms = std::min(*length_ms, outputs.stop_ms);
    const std::int64_t end_ms = video && o.to_ms ? std::max(played_ms, *o.to_ms) : played_ms;
    progress.emplace(stderr, o.spans_time() ? o.from_ms : 0, end_ms);
  }
  outputs.progress = progress ? &*progress : nullptr;

  Capture capture(outputs);
  auto display = std::make_unique<device::HeadlessDisplay>(&capture);
  const device::HeadlessDisplay& clock = *display;
  device::install_display(std::move(display));
  TraceWriter writer(targets.trace ? &trace_file.writer() : nullptr, o.trace, trace_file.is_terminal(), clock,
                     outputs.from_ms, outputs.to_ms);
  capture.watch(&writer);

  try {
    // Graphics close however the run ends.
    struct Graphics {
      Graphics() { initgraph(); }
      ~Graphics() {
        device::set_trace(nullptr);
        closegraph();
      }
    } graphics;
    if (targets.trace) device::set_trace(&writer);
    bool ended = false;
    try {
      esitys();
      ended = true;
    } catch (const Done&) {
    }
    device::set_trace(nullptr);
    if (writer.failed()) throw Failure{writer.error()};
    const std::int64_t end_ms = clock.now_ms();
    if (ended) capture.ended(device::screen(), end_ms);
    if (progress) progress->clear();
    if (open_ended && o.from_ms >= end_ms) {
      throw Failure{"--from " + std::to_string(o.from_ms) + " is at or after the end of the show at " +
                    std::to_string(end_ms) + " ms: nothing to write; give an earlier --from or a --to"};
    }
    if (capture.still()) {
      const device::Canvas& still = *capture.still();
      const tools::Region region = o.crop.value_or(tools::Region{});
      std::string error;
      const bool written =
          o.size ? tools::write_png(png_file.writer(), tools::shrink(still, region, o.size->width, o.size->height), error)
                 : tools::write_png(png_file.writer(), still, region, o.scale, error);
      if (!written) throw Failure{tools::cannot_write(o.png, error)};
    }
  } catch (const Interrupted&) {
    if (progress) progress->clear();
    return interrupted();
  } catch (const Failure& failure) {
    if (progress) progress->clear();
    return fail(failure.message);
  }

  if (video && !video->finish()) return fail(video->error());
  // Every output is finished before any takes its name, and the folder, whose commit
  // checks it again, goes first: a failure anywhere leaves every name as it was.
  std::vector<tools::Output*> all;
  if (targets.frames) all.push_back(&frames_folder);
  for (tools::OutputFile* file : {&video_file, &png_file, &trace_file}) {
    if (file->target().option.empty()) continue;
    all.push_back(file);
  }
  if (const std::string error = tools::finish_all(all); !error.empty()) return fail(error);
  if (g_signal != 0) return interrupted();
  if (const std::string error = tools::commit_all(all); !error.empty()) return fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (ffmpeg failing, a closed pipe) and a file size limit are
  // errors to report, not reasons to die with half a file. A stop request ends the run
  // cleanly at the next wait, removing everything not yet complete; without SA_RESTART
  // it also breaks a write to a reader that has stopped reading, and the wait for a
  // FIFO's reader.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  action.sa_handler = on_alarm;
  sigaction(SIGALRM, &action, nullptr);
  // Whatever ends the run early unwinds it, and unwinding removes every unfinished output.
  try {
    const Options o = parse(argc, argv);
    // The outputs are examined while the standard descriptors are as the tool found
    // them, so that standard output closed is found closed (not the null device
    // below). Nothing is opened before it.
    Targets targets;
    if (const std::string error = examine(o, targets); !error.empty()) return fail(error);
    // A closed standard descriptor is opened on the null device, so that no file the
    // tool opens takes its number and receives what is meant for that stream.
    device::prepare_console();
    return run(o, targets);
  } catch (const std::bad_alloc&) {
    if (g_signal != 0) return interrupted();
    std::fputs("orbiflux-render: insufficient memory; give a smaller --scale or allow more memory\n", stderr);
    return 2;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
