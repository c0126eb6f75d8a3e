#include "cli/show_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "cli/options.h"
#include "common/printable.h"
#include "orbiflux_version.h"

namespace show_options {
namespace {

// One row per option: its name, the placeholder of its value in the help (empty for an
// option without one), its line in the help, and what it does to the request. The help
// is made from this table, so an option added here is listed there too.
struct Option {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  void (*apply)(Request& request, std::string_view value);
};

// The show times are those of orbiflux-render: milliseconds from the start of the show.
// How far in the show goes is for the program to say, once it knows the show's length.
void from(Request& r, std::string_view value) {
  const std::optional<std::int64_t> ms = cli::whole_number(value, 0, std::numeric_limits<std::int64_t>::max());
  if (!ms) {
    r = refusal("--from takes a show time in milliseconds, a whole number from 0, not '" + std::string(value) +
                "'");
    return;
  }
  r.from_ms = *ms;
}

// Eight times is a window of 5120 x 3840, past the largest desktops in use; a larger
// picture than the screen is what fullscreen is for, scaled to fit.
constexpr int kMaxScale = 8;

void scale(Request& r, std::string_view value) {
  const std::optional<std::int64_t> n = cli::whole_number(value, 1, kMaxScale);
  if (!n) {
    r = refusal("--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" +
                std::string(value) + "'");
    return;
  }
  r.scale = static_cast<int>(*n);
}

constexpr Option kOptions[] = {
    {"--from", "MS", "start the show MS ms in (0 to its end), as orbiflux-render --at MS draws it", from},
    {"--player", "", "play it under the viewer's control (the keys are below)",
     [](Request& r, std::string_view) { r.player = true; }},
    {"--scale", "N", "open the window N times 640 x 480, 1 to 8 (default: the largest that fits)", scale},
    {"--fullscreen", "", "open the window fullscreen (F11 or Alt+Enter still toggles it)",
     [](Request& r, std::string_view) { r.fullscreen = true; }},
    {"--check-display", "", "try the display as the show would: say in one line if a window opens, or why not",
     [](Request& r, std::string_view) { r.action = Action::check_display; }},
    {"--help", "", "print this text and exit", [](Request& r, std::string_view) { r.action = Action::help; }},
    {"--version", "", "print the version and exit", [](Request& r, std::string_view) { r.action = Action::version; }},
};

constexpr const char* kAbout =
    "Plays the show in a window: the opening logo, the zooming square, the stick figure,\n"
    "the star destroyer and the credits, 640 x 480 in sixteen colours, for about a minute\n"
    "and a half; then prints its farewell line. Without --player nothing typed shortens or\n"
    "stops it; F11 or Alt+Enter toggles fullscreen; F12 or Ctrl+F5 saves the picture on\n"
    "view as a PNG in the pictures folder; closing the window ends it.\n";

constexpr const char* kAfter =
    "with --player: Space pauses and resumes; Left and Right go 5 s back and forward;\n"
    "',' and '.' step to the previous and next picture, pausing; Page Up and Page Down go to\n"
    "the previous and next chapter, Home to the start, End to the end, pausing there (Page\n"
    "Down from the last chapter too); '[' and ']' halve and double the speed (1/8 to 4\n"
    "times); a click on the timeline goes there\n"
    "exit status: 0 at the end of the show, 1 without graphics, 2 for a bad option,\n"
    "130 when the window is closed; with --check-display, 0 when a window opens, else 1\n"
    "environment: SDL_VIDEODRIVER picks SDL's video driver (offscreen plays it unseen);\n"
    "DISPLAY and WAYLAND_DISPLAY name the display; screenshots go to XDG_PICTURES_DIR\n"
    "(a full path), else the pictures folder of ~/.config/user-dirs.dirs, else the working\n"
    "folder\n"
    "without a window: orbiflux --check-display says why; orbiflux-render draws the show\n"
    "headless, as stills (--png FILE --at MS) or a video (--video FILE)\n";

// The table as the reader takes it.
constexpr auto kSpecs =
    cli::specs_of(kOptions, [](const Option& o) { return cli::OptionSpec{o.name, "", !o.value.empty()}; });

}  // namespace

Request refusal(std::string message) {
  Request r;
  r.action = Action::refuse;
  r.message = std::move(message);
  return r;
}

Request parse(const std::vector<std::string_view>& args) {
  const cli::Reading reading = cli::read(args, kSpecs);
  Request request;
  for (const cli::Given& given : reading.given) {
    kOptions[given.option].apply(request, given.value);
    // Asking about the program answers at once, as the first such option comes.
    if (request.action != Action::play) return request;
  }
  if (reading.fault == cli::Fault::operand) {
    return refusal("takes no file or other argument, only options: '" + std::string(reading.at) + "'");
  }
  if (reading.fault != cli::Fault::none) return refusal(reading.fault_line());
  return request;
}

Request parse(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse(args);
}

std::string help_text() {
  std::string text = "usage: orbiflux [--from MS] [--player] [--scale N] [--fullscreen]\n";
  text += kAbout;
  text += "options:\n";
  for (const Option& o : kOptions) {
    std::string left = "  ";
    left += o.name;
    if (!o.value.empty()) left.append(" ").append(o.value);
    left.resize(std::max<std::size_t>(left.size() + 2, 17), ' ');
    text.append(left).append(o.help).append("\n");
  }
  text += kAfter;
  return text;
}

std::string version_text() { return std::string("orbiflux ") + orbiflux::version + "\n"; }

int answer(const Request& request) {
  if (request.action == Action::refuse) {
    // The message echoes the arguments: escaped, their control characters neither break
    // the line nor reach the terminal.
    std::fprintf(stderr, "orbiflux: %s (see orbiflux --help)\n", tools::printable(request.message).c_str());
    return 2;
  }
  return print(request.action == Action::help ? help_text() : version_text());
}

int print(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) {
    std::fprintf(stderr, "orbiflux: cannot write to standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return 2;
  }
  return 0;
}

}  // namespace show_options
