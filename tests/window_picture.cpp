// Shows the test picture in the window, then the test changes to it, and holds the
// result, for the window tests to look at from outside. Prints "shown" once both have
// been put on view; then waits HOLD_MS (default 60000) and exits 0. Exits 1 if graphics
// cannot start, 2 on arguments it does not take. --scale N and --fullscreen open the
// window so, as the show's options of those names do.
//
//   window_picture [--scale N] [--fullscreen] [HOLD_MS]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "device/display.h"
#include "device/graphics.h"
#include "tests/test_picture.h"

namespace {

bool whole_number(const char* text, int& out) {
  const char* const end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, out);
  return ec == std::errc{} && stop == end && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  int hold_ms = 60000;
  device::WindowChoice choice;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool ok = true;
    if (arg == "--scale") {
      ok = i + 1 < argc && whole_number(argv[++i], choice.scale);
    } else if (arg == "--fullscreen") {
      choice.fullscreen = true;
    } else {
      ok = i + 1 == argc && whole_number(argv[i], hold_ms);
    }
    if (!ok) {
      std::fprintf(stderr, "usage: window_picture [--scale N] [--fullscreen] [HOLD_MS]\n");
      return 2;
    }
  }
  device::choose_window(choice);
  int driver = 0;
  int mode = 0;
  initgraph(&driver, &mode, "");
  if (const int code = graphresult(); code != 0) {
    std::fprintf(stderr, "window_picture: %s\n", grapherrormsg(code));
    return 1;
  }
  testing_support::draw_test_picture();
  delay(1);
  testing_support::draw_test_changes();
  delay(1);
  std::printf("shown\n");
  std::fflush(stdout);
  delay(hold_ms);
  closegraph();
  return 0;
}
