// orbiflux-render: plays the show on a virtual clock, without a display and as fast as
// the machine draws, and writes what it did (a call trace) or what was on view (a PNG).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "graphics.h"
#include "orbiflux.h"
#include "output_file.h"
#include "png_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: orbiflux-render [--trace FILE] [--png FILE --at MS] [--scale N]\n"
    "Plays the show headless on a virtual clock and writes what it did or showed.\n"
    "  --trace FILE  every call the show makes on the graphics device, one line each;\n"
    "                '-' writes to standard output\n"
    "  --png FILE    the screen on view at show time --at, as an indexed-colour PNG\n"
    "  --at MS       show time in milliseconds from the start of the show (0 or more)\n"
    "  --scale N     enlarge images N times, 1 to 16 (default 1)\n"
    "  --help        this text\n"
    "examples:\n"
    "  orbiflux-render --trace show.trace\n"
    "  orbiflux-render --png logo.png --at 9000 --scale 2\n";

struct Options {
  std::string trace;
  std::string png;
  std::optional<std::int64_t> at_ms;
  int scale = 1;
};

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "orbiflux-render: %s (see orbiflux-render --help)\n", message.c_str());
  std::exit(2);
}

std::int64_t parse_number(std::string_view option, std::string_view text, std::int64_t lo, std::int64_t hi) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    usage_error(std::string(option) + " takes a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ", not '" + std::string(text) + "'");
  }
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--trace") {
      o.trace = value();
    } else if (arg == "--png") {
      o.png = value();
    } else if (arg == "--at") {
      o.at_ms = parse_number(arg, value(), 0, INT64_MAX / 2);
    } else if (arg == "--scale") {
      o.scale = static_cast<int>(parse_number(arg, value(), 1, 16));
    } else {
      usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (o.png.empty() != !o.at_ms.has_value()) usage_error("--png and --at go together");
  if (o.trace.empty() && o.png.empty()) usage_error("nothing to write: give --trace FILE or --png FILE --at MS");
  if (o.trace == "-" && o.png == "-") usage_error("only one output can go to standard output");
  return o;
}

// Writes each traced call as it happens, so a trace of any length takes no memory.
class TraceWriter final : public device::TraceSink {
 public:
  explicit TraceWriter(std::FILE* out) : out_(out) {}
  void call(std::string_view line) override { std::fwrite(line.data(), 1, line.size(), out_); }

 private:
  std::FILE* out_;
};

// Keeps the canvas that was on view at one show time: the one handed over by the wait
// that spans it.
class StillCatcher final : public device::FrameSink {
 public:
  explicit StillCatcher(std::int64_t at_ms) : at_ms_(at_ms) {}
  void on_delay(const device::Canvas& canvas, std::int64_t start_ms, int ms) override {
    if (!caught_ && at_ms_ >= start_ms && at_ms_ < start_ms + ms) {
      still_ = canvas;
      caught_ = true;
    }
  }
  // At or after the end of the show the final picture is on view.
  const device::Canvas& still(const device::Canvas& final_canvas) const { return caught_ ? still_ : final_canvas; }

 private:
  std::int64_t at_ms_;
  bool caught_ = false;
  device::Canvas still_;
};

// Reports a file that cannot be written. Callers return the status from main, so that
// every other output's temporary file is removed on the way out.
int output_error(const tools::OutputFile& file) {
  std::fprintf(stderr, "orbiflux-render: %s\n", file.error().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);

  // Every output is opened before the show starts, so a bad path costs no time.
  tools::OutputFile trace_file;
  tools::OutputFile png_file;
  if (!o.trace.empty() && !trace_file.open(o.trace)) return output_error(trace_file);
  if (!o.png.empty() && !png_file.open(o.png)) return output_error(png_file);

  std::unique_ptr<StillCatcher> catcher;
  if (o.at_ms) catcher = std::make_unique<StillCatcher>(*o.at_ms);
  device::install_display(std::make_unique<device::HeadlessDisplay>(catcher.get()));
  TraceWriter writer(trace_file.stream());

  initgraph();
  if (!o.trace.empty()) device::set_trace(&writer);
  esitys();
  device::set_trace(nullptr);

  if (catcher) {
    std::string error;
    if (!tools::write_png(png_file.stream(), catcher->still(device::screen()), o.scale, error)) {
      std::fprintf(stderr, "orbiflux-render: cannot write %s: %s\n", o.png.c_str(), error.c_str());
      return 2;
    }
    if (!png_file.commit()) return output_error(png_file);
  }
  if (!o.trace.empty() && !trace_file.commit()) return output_error(trace_file);
  closegraph();
  return 0;
}
