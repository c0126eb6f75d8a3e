/*
 * Turns the command line into one checked Options value, or into a text to print or a usage error.
 * cli::read splits the arguments by a table derived from kOptions; parse then passes each option
 * it found to set, which checks that option's value alone and stores it. Once all are stored and
 * the reader reports no fault, conflict checks them against each other and fills in the video
 * format. The first error ends the parse, so a caller never receives half-filled options. No file
 * is looked at here: names are judged as text.
 */
#include "render/render_options.h"

#include <algorithm>
#include <vector>

#include "cli/options.h"
#include "orbiflux_version.h"

namespace tools {
namespace {

// Times and rates are kept small enough that their products fit in 64 bits.
constexpr std::int64_t kMaxTimeMs = 1'000'000'000'000;
// At both limits, 10^12 ms times 1000 frames a second is 10^15, far below the 9.2 * 10^18 that a
// signed 64-bit number holds.
constexpr int kMaxFps = 1000;
// At 16 the 640 x 480 screen becomes 10240 x 7680 pixels.
constexpr int kMaxScale = 16;
// More lines than any trace of the show has; the show's own range is known once played.
constexpr std::int64_t kMaxCalls = 1'000'000'000'000;

// The limits and defaults in this text are written out by hand, not built from the constants
// above, so a change to kMaxFps, kMaxScale or the rates a .gif takes has to be made here as well.
// parse returns the same text for --help.
constexpr const char* kUsage =
    "usage: orbiflux-render OUTPUT... [--from MS] [--to MS] [--scale N]\n"
    "Plays the show headless on a virtual clock, much faster than real time, and writes\n"
    "what it did or showed. Show times are milliseconds from the start of the show.\n"
    "outputs (any together, in one run):\n"
    "  --trace FILE   every call the show makes on the graphics device, one line each;\n"
    "                 '-' writes to standard output\n"
    "  --sources      each --trace line ends in a tab and the line of the show's code\n"
    "                 that made the call, as PATH:LINE from the top of the source tree;\n"
    "                 a call made in a helper adds '<' and the line that called it\n"
    "                 (e.g. include/veltrano.h:22<ORBIFLUX/ukko.cpp:75)\n"
    "  --png FILE     the screen on view at show time --at, as an indexed-colour PNG\n"
    "  --at MS        the show time of --png (0 or more)\n"
    "  --after-call N instead of --at: the canvas right after the call on line N of the\n"
    "                 whole show's trace (1 for the first, waits counted), never on view\n"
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
    "  --chapters     the show's chapters on standard output, one a line: its start in\n"
    "                 ms, a tab and its name; with --from or --to those of the clip, timed\n"
    "                 from --from; with --video each at the first frame that shows it, as\n"
    "                 the .mp4, .webm and .mkv videos carry them\n"
    "options:\n"
    "  --from MS      start --video, --frames, --trace and --chapters at this show time\n"
    "                 (default 0)\n"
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
    "  orbiflux-render --trace show.trace --sources\n"
    "  orbiflux-render --png call.png --after-call 1200\n"
    "  orbiflux-render --png icon.png --at 4000 --crop 451,196,64,64 --size 32x32\n"
    "  orbiflux-render --video show.mp4 --scale 2\n"
    "  orbiflux-render --video master.y4m --fps 60\n"
    "  orbiflux-render --video wipe.gif --fps 25 --from 1500 --to 4000\n"
    "  orbiflux-render --frames screens --from 0 --to 3000 --scale 3\n"
    "  orbiflux-render --chapters\n"
    "  orbiflux-render --video clip.mkv --from 30000 --to 60000 --chapters\n"
    "  orbiflux-render --video - | x264 --demuxer y4m -o show.264 -\n";

// Every option the parser knows, the one list of them: each must be described in the
// usage text above, in the same order.
constexpr OptionName kOptions[] = {
    {"--trace", "", true, OptionId::trace},   {"--sources", "", false, OptionId::sources},
    {"--png", "", true, OptionId::png},       {"--at", "", true, OptionId::at},
    {"--after-call", "", true, OptionId::after_call},
    {"--crop", "", true, OptionId::crop},
    {"--size", "", true, OptionId::size},     {"--video", "", true, OptionId::video},
    {"--fps", "", true, OptionId::fps},       {"--frames", "", true, OptionId::frames},
    {"--chapters", "", false, OptionId::chapters},
    {"--from", "", true, OptionId::from},     {"--to", "", true, OptionId::to},
    {"--scale", "", true, OptionId::scale},   {"--help", "-h", false, OptionId::help},
    {"--version", "", false, OptionId::version},
};

// The table as the reader takes it.
constexpr auto kSpecs = cli::specs_of(
    kOptions, [](const OptionName& o) { return cli::OptionSpec{o.name, o.short_name, o.takes_value}; });

// Builds the message for whole and time alike, with what as the kind of value: "--fps takes a
// whole number from 1 to 1000, not '0'".
std::string out_of_range(std::string_view option, std::string_view text, std::int64_t lo, std::int64_t hi,
                         const char* what) {
  return std::string(option) + " takes " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) +
         ", not '" + std::string(text) + "'";
}

// Sets what option asks for from its value text; returns why it cannot, or "".
std::string set(Options& o, const OptionName& option, std::string_view text) {
  // Both helpers return the reason as text, empty on success, and write to into on success alone,
  // so a refused value never reaches the options.
  const auto whole = [&](std::int64_t lo, std::int64_t hi, std::int64_t& into) {
    const std::optional<std::int64_t> value = cli::whole_number(text, lo, hi);
    if (!value) return out_of_range(option.name, text, lo, hi, "a whole number");
    into = *value;
    return std::string();
  };
  // Differs from whole in its fixed range, from 0 to kMaxTimeMs, and in wording that tells the
  // user the unit.
  const auto time = [&](std::int64_t& into) {
    const std::optional<std::int64_t> value = cli::whole_number(text, 0, kMaxTimeMs);
    if (!value) return out_of_range(option.name, text, 0, kMaxTimeMs, "a show time in milliseconds");
    into = *value;
    return std::string();
  };
  // An empty name would read as the output not asked for, and the reason given would be
  // another option's.
  const bool names_an_output = option.id == OptionId::trace || option.id == OptionId::png ||
                               option.id == OptionId::video || option.id == OptionId::frames;
  if (names_an_output && text.empty()) {
    return std::string(option.name) + " '' is an empty file name; name " +
           (option.id == OptionId::frames ? "a folder" : "a file, or '-' for standard output");
  }
  std::int64_t value = 0;
  std::string error;
  switch (option.id) {
    case OptionId::trace:
      o.trace = text;
      break;
    case OptionId::sources:
      o.sources = true;
      break;
    case OptionId::png:
      o.png = text;
      break;
    case OptionId::after_call:
      error = whole(0, kMaxCalls, value);
      // Stored through value because the field is an optional: conflict reads its presence as "the
      // option was given". The same holds for --at, where 0 is a valid time and could not stand
      // for "not given".
      if (error.empty()) o.after_call = value;
      break;
    case OptionId::at:
      error = time(value);
      if (error.empty()) o.at_ms = value;
      break;
    case OptionId::crop:
      o.crop = parse_region(text);
      // An unusable region leaves the optional empty, which would read as no --crop at all; the
      // error stops parse before conflict can take it so.
      if (!o.crop) {
        error = "--crop takes X,Y,W,H, a region of at least one pixel inside the 640 x 480 screen, not '" +
                std::string(text) + "'";
      }
      break;
    case OptionId::size:
      o.size = parse_size(text);
      if (!o.size) error = "--size takes WxH, from 1x1 to 640x480, not '" + std::string(text) + "'";
      break;
    case OptionId::video:
      o.video = text;
      break;
    case OptionId::fps:
      error = whole(1, kMaxFps, value);
      if (error.empty()) o.fps = static_cast<int>(value);
      break;
    case OptionId::frames:
      o.frames = text;
      break;
    case OptionId::chapters:
      o.chapters = true;
      break;
    case OptionId::from:
      error = time(o.from_ms);
      // Recorded apart from the time, because --from 0 equals the default and could not otherwise
      // be told from no --from. conflict needs to know, so that it can refuse a clip that cuts
      // nothing.
      o.clipped = true;
      break;
    case OptionId::to:
      error = time(value);
      if (error.empty()) o.to_ms = value;
      o.clipped = true;
      break;
    case OptionId::scale:
      error = whole(1, kMaxScale, value);
      if (error.empty()) o.scale = static_cast<int>(value);
      break;
    // parse answers these two before it calls set; they are listed so that the switch names every
    // option in the table.
    case OptionId::help:
    case OptionId::version:
      break;
  }
  return error;
}

// Why the options, each well formed, do not make one request together, or "". Sets the
// video's format from its name.
std::string conflict(Options& o) {
  // --after-call is looked at first because it takes the place of --at: with it, --png without
  // --at is a complete request, which the pairing test in the other branch would refuse.
  if (o.after_call) {
    if (o.at_ms) return "--at and --after-call each choose the --png still: give one of them";
    if (o.png.empty()) return "--after-call goes with --png";
  } else if (o.png.empty() != !o.at_ms.has_value()) {
    // The two sides differ exactly when one of the pair is missing. With --png alone, "png is
    // empty" is false and "at is missing" is true, so it is refused; with both or neither they
    // agree.
    return "--png and --at go together";
  }
  if (o.sources && o.trace.empty()) return "--sources goes with --trace";
  if ((o.crop || o.size) && o.png.empty()) return "--crop and --size shape the --png still";
  if (o.size) {
    // Without --crop, a default Region stands for the picture to be shrunk.
    const Region region = o.crop.value_or(Region{});
    // Tests the value, not whether the option was given, so --scale 1 beside --size passes.
    if (o.scale != 1) return "--size shrinks the still and --scale enlarges it: give one of them";
    // Each side is tested by itself: from a 64 x 64 crop, 32x80 is refused for its height although
    // its width fits.
    if (o.size->width > region.width || o.size->height > region.height) {
      return "--size " + std::to_string(o.size->width) + "x" + std::to_string(o.size->height) +
             " is larger than the picture it shrinks, " + std::to_string(region.width) + "x" +
             std::to_string(region.height);
    }
  }
  // --chapters is enough by itself. --sources, --crop, --size and --after-call without their
  // output were refused above with a more exact reason.
  if (!o.plays_show() && !o.chapters) {
    return "nothing to write: give --video FILE, --frames DIR, --png FILE --at MS, --trace FILE or --chapters";
  }
  if (!o.video.empty()) {
    // The one field this function writes. An empty result means that the name has no known ending,
    // and it must be ruled out before the format is read below.
    o.format = video_format_of(o.video);
    if (!o.format) {
      return "--video takes a file ending in .y4m, .mp4, .webm, .mkv or .gif (or '-' for .y4m on standard "
             "output), not '" + o.video + "'";
    }
    // The delay of a frame is 100 / fps hundredths: 25 gives 4 and passes, 30 gives 3.33 and 100
    // gives 1, so both are refused.
    if (*o.format == VideoFormat::gif && !gif_can_show(o.frames_per_second())) {
      return "a .gif shows each frame a whole number of hundredths of a second, two or more: --fps " +
             std::to_string(o.frames_per_second()) + " cannot be shown exactly; use 50, 25, 20, 10, 5, 4, 2 or 1";
    }
  } else if (o.fps) {
    return "--fps goes with --video";
  }
  // A clip given with --png alone would change nothing in the still, so it is refused rather than
  // ignored.
  if (o.clipped && !o.cut_by_clip()) {
    return "--from and --to cut --video, --frames, --trace and --chapters; --png takes --at";
  }
  // The end is exclusive, so equal times would be an empty clip. --to 0 without --from is refused
  // too, since the start is then 0.
  if (o.to_ms && *o.to_ms <= o.from_ms) {
    return "--to " + std::to_string(*o.to_ms) + " must come after --from " + std::to_string(o.from_ms);
  }
  // Chapters have no file name and go to standard output, so they take the one place by
  // themselves: --chapters with --video - counts 2 and is refused. This counts the literal "-";
  // whether another name leads to standard output takes a look at the file system, as examine_file
  // does.
  int to_stdout = o.chapters ? 1 : 0;
  for (const std::string* path : {&o.trace, &o.png, &o.video}) to_stdout += *path == "-" ? 1 : 0;
  if (to_stdout > 1) return "only one output can go to standard output";
  // Left out of the count above because a folder cannot be written to a stream, whatever the other
  // outputs are.
  if (o.frames == "-") return "--frames takes a folder, not standard output";
  return {};
}

}  // namespace

// The span refers to the static table, so it stays valid for the whole run.
std::span<const OptionName> option_names() { return kOptions; }

const char* usage_text() { return kUsage; }

ParseResult parse(std::span<const std::string> args) {
  // The views borrow the strings of args, which outlive this call; the names that are kept are
  // copied into Options.
  const std::vector<std::string_view> views(args.begin(), args.end());
  const cli::Reading reading = cli::read(views, kSpecs);
  Options o;
  // What was read is handled before the reader's own fault, one option at a time: "--help --fps 0"
  // gives the help text, while "--fps 0 --help" gives the error for --fps.
  for (const cli::Given& given : reading.given) {
    // given.option is an index into kSpecs, which is made from kOptions, so the two tables must
    // keep the same order.
    const OptionName& option = kOptions[given.option];
    if (option.id == OptionId::help) return InfoText{kUsage};
    if (option.id == OptionId::version) return InfoText{std::string("orbiflux-render ") + orbiflux::version + "\n"};
    if (std::string error = set(o, option, given.value); !error.empty()) return UsageError{std::move(error)};
  }
  // The tool takes no operands: any other argument is an option it does not know.
  if (reading.fault == cli::Fault::operand) return UsageError{"unknown option '" + std::string(reading.at) + "'"};
  // A reader's fault has to be ruled out before conflict runs, or an argument that could not be
  // read might be reported as a missing partner option.
  if (reading.fault != cli::Fault::none) return UsageError{reading.fault_line()};
  // Comes last because options may stand in any order: --at before --png is complete only when
  // both have been stored.
  if (std::string error = conflict(o); !error.empty()) return UsageError{std::move(error)};
  return o;
}

}  // namespace tools
