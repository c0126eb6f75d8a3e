// Shows the test picture in the window, then the test changes to it, and holds the
// result, for the window tests to look at from outside. Prints "shown" once both have
// been put on view; then waits HOLD_MS (default 60000) and exits 0. Exits 1 if graphics
// cannot start, 2 if HOLD_MS is not a whole number of milliseconds.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "device/graphics.h"
#include "tests/test_picture.h"

int main(int argc, char** argv) {
  int hold_ms = 60000;
  if (argc > 1) {
    const char* const end = argv[1] + std::strlen(argv[1]);
    const auto [stop, ec] = std::from_chars(argv[1], end, hold_ms);
    if (ec != std::errc{} || stop != end || hold_ms < 0) {
      std::fprintf(stderr, "usage: window_picture [HOLD_MS]\n");
      return 2;
    }
  }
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
