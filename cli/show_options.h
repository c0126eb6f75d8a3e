#pragma once
// The show's command line. Without arguments the show plays, as it always has; options
// ask about the program, or start the show elsewhere or under the viewer's control.
// Parsing returns what was asked for instead of acting on it, so every case can be
// checked without starting anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace show_options {

enum class Action {
  play,     // play the show
  help,     // print help_text() and stop
  version,  // print version_text() and stop
  refuse,   // a bad command line: say what is wrong and stop with status 2
  check_display,  // try to open the display, say in one line what was found, and stop
};

struct Request {
  Action action = Action::play;
  std::string message;  // with refuse: what is wrong, in one line
  std::optional<std::int64_t> from_ms;  // --from: the show time to start at
  bool player = false;                  // --player: the viewer steers the show
  int scale = 0;            // --scale: the window this many times 640 x 480; 0 when not given
  bool fullscreen = false;  // --fullscreen: the window opens fullscreen
};

// A refusal of the command line: the line that says what is wrong.
Request refusal(std::string message);

// The arguments after the program's name.
Request parse(const std::vector<std::string_view>& args);
Request parse(int argc, const char* const* argv);

std::string help_text();
std::string version_text();

// Carries out a request for help, the version or a refusal: prints what it asks for and
// returns the exit status (0, or 2 for a refusal or when standard output cannot be
// written).
int answer(const Request& request);

// Writes text to standard output: 0, or 2 after one line on standard error when it
// cannot be written.
int print(const std::string& text);

}  // namespace show_options
