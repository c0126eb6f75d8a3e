// The console in a web browser: the page. What the show prints reaches the page through
// web/console.js, and the one key comes from the page's keyboard.
#include <emscripten.h>

#include <cstdio>

#include "device/console.h"
#include "device/graphics.h"

// The oldest key pressed on the page and not yet taken, or -1 when there is none.
EM_JS(int, web_take_key, (), { return globalThis.orbifluxPage.takeKey(); });

// The page shows what is printed at once, as a terminal would: the prompt of a failed
// start-up must be on view before the key wait. Start-up prepares the console before
// anything is printed, as setvbuf requires, and only the first time counts.
void device::prepare_console() {
  static const bool unbuffered = std::setvbuf(stdout, nullptr, _IONBF, 0) == 0;
  (void)unbuffered;
}

// One key from the page, without echo. The page has no end of input: it waits.
int getch() {
  for (;;) {
    const int key = web_take_key();
    if (key >= 0) return key;
    emscripten_sleep(20);
  }
}
