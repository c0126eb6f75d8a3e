// The console on Windows: one key read without echo from the console, or a byte from
// whatever standard input is instead.
#include <conio.h>
#include <io.h>

#include <cstdio>

#include "device/console.h"
#include "device/graphics.h"

void device::prepare_console() {}

int getch() {
  std::fflush(stdout);
  if (_isatty(0)) return _getch();
  return std::getchar();
}
