// Shows the test picture in the window, then the test changes to it, and holds the
// result, for the window tests to look at from outside. Prints "shown" once both have
// been put on view; then waits HOLD_MS (default 60000) and exits 0. Exits 1 if graphics
// cannot start.
#include <cstdio>
#include <cstdlib>

#include "graphics.h"
#include "test_picture.h"

int main(int argc, char** argv) {
  const int hold_ms = argc > 1 ? std::atoi(argv[1]) : 60000;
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
