/*
 * Turns the command line into a Request and answers the requests that only print something. parse
 * looks each argument up in the option table and lets the matching row change the request,
 * stopping at the first argument that asks for something other than playing or that has to be
 * refused. A refusal travels as a Request too, with its message. answer then prints the text or
 * the refusal and returns the exit status.
 */
#include "show_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

constexpr Option kOptions[] = {
    {"--help", "", "print this text and exit", [](Request& r, std::string_view) { r.action = Action::help; }},
    {"--version", "", "print the version and exit", [](Request& r, std::string_view) { r.action = Action::version; }},
};

constexpr const char* kAbout =
    "Plays the show in a window: the opening logo, the zooming square, the stick figure,\n"
    "the star destroyer and the credits, 640 x 480 in sixteen colours, for about a minute\n"
    "and a half; then prints its farewell line. Nothing typed shortens or stops it; F11 or\n"
    "Alt+Enter toggles fullscreen; closing the window ends it.\n";

constexpr const char* kAfter =
    "exit status: 0 at the end of the show, 1 without graphics, 2 for a bad option,\n"
    "130 when the window is closed\n"
    "environment: SDL_VIDEODRIVER picks SDL's video driver (offscreen plays it unseen);\n"
    "DISPLAY and WAYLAND_DISPLAY name the display\n";

Request refuse(std::string message) { return {Action::refuse, std::move(message)}; }

}  // namespace

Request parse(const std::vector<std::string_view>& args) {
  Request request;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Option* option = nullptr;
    for (const Option& o : kOptions) {
      if (o.name == arg) option = &o;
    }
    if (option == nullptr) {
      // The length test keeps a lone "-" and an empty argument out of this branch; both get the
      // message below. Names must match whole, so "--help=x" is an unknown option.
      if (arg.size() > 1 && arg[0] == '-') return refuse("unknown option '" + std::string(arg) + "'");
      return refuse("takes no file or other argument, only options: '" + std::string(arg) + "'");
    }
    std::string_view value;
    if (!option->value.empty()) {
      if (i + 1 >= args.size()) return refuse(std::string(arg) + " needs a value");
      // Steps i past the value, so that the loop does not read it as an option of its own.
      value = args[++i];
    }
    option->apply(request, value);
    // Asking about the program answers at once, as the first such option comes.
    if (request.action != Action::play) return request;
  }
  return request;
}

Request parse(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse(args);
}

std::string help_text() {
  std::string text = "usage: orbiflux [OPTION]\n";
  text += kAbout;
  text += "options:\n";
  for (const Option& o : kOptions) {
    std::string left = "  ";
    left += o.name;
    if (!o.value.empty()) left.append(" ").append(o.value);
    // Pads to column 17 but keeps at least two spaces before the help: "  --help" is 8 characters
    // and grows to 17, while a left part of 20 would grow to 22.
    left.resize(std::max<std::size_t>(left.size() + 2, 17), ' ');
    text.append(left).append(o.help).append("\n");
  }
  text += kAfter;
  return text;
}

std::string version_text() { return std::string("orbiflux ") + orbiflux::version + "\n"; }

// Whatever is neither refuse nor help prints the version, so the caller must deal with play and
// check_display first, as main does.
int answer(const Request& request) {
  if (request.action == Action::refuse) {
    std::fprintf(stderr, "orbiflux: %s (see orbiflux --help)\n", request.message.c_str());
    return 2;
  }
  const std::string text = request.action == Action::help ? help_text() : version_text();
  // Cleared so that an older error is not reported as the cause; if the failed write sets none,
  // EIO stands in. The flush is part of the test because buffered output may fail only there.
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
