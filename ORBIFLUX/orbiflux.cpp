// Start-up, the order of the show, its farewell, and the two wipes between its scenes.
#include "ORBIFLUX/orbiflux.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "device/call_source.h"
#include "device/graphics.h"
#include "include/veltrano.h"

void initgraph() {
  int gdriver = 0;  // detect
  int gmode;
  initgraph(&gdriver, &gmode, "");
  const int errorcode = graphresult();
  if (errorcode == 0) return;
  std::printf("Graphics error: %s\n", grapherrormsg(errorcode));
  std::printf("Press any key to halt:");
  getch();
  // Exits without unwinding. This runs inside the constructor of run_show's Graphics, so
  // closegraph is not called.
  std::exit(1);
}

// The order matters: ukko and stardest draw with the 3-pixel lines, and stardest with the text
// size 2, that nelio leaves set. The captureless lambdas fit fillaus and its arguments to kutsu's
// plain function pointer.
const std::array<Vaihe, 8> vaiheet{{
    {"Logo", logo},
    {"Black box", tyhjenna},
    {"Cyan curtain", [] { fillaus(3, 13); }},
    {"Zooming square", nelio},
    {"Stick figure", ukko},
    {"Star destroyer", stardest},
    {"White curtain", [] { fillaus(15, 13); }},
    {"Credits", creditit},
}};

void esitys() {
  for (const Vaihe& vaihe : vaiheet) vaihe.kutsu();
}

void run_show(const ShowHooks& hooks) {
  struct Graphics {
    Graphics() { initgraph(); }
    ~Graphics() { closegraph(); }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
  } graphics;
  if (hooks.opened) hooks.opened();
  if (hooks.step || hooks.first_step > 0) {
    for (std::size_t k = hooks.first_step; k < vaiheet.size(); ++k) {
      if (hooks.step) hooks.step(vaiheet[k]);
      vaiheet[k].kutsu();
    }
  } else {
    esitys();
  }
  // Skipped when a step or hook throws, while closegraph still runs.
  if (hooks.steps_over) hooks.steps_over();
}

// The box starts as 315 to 325 by 235 to 245. x7 reaches 279 in the 187th and last pass, which
// spans (36, 49) to (604, 431).
void tyhjenna() {
  int y7 = 0;
  float x7 = 0.0F;
  do {
    const int left = static_cast<int>(315.0F - x7);
    const int right = static_cast<int>(325.0F + x7);
    const int top = 235 - y7;
    const int bottom = 245 + y7;
    kulmio4(left, top, right, top, right, bottom, left, bottom, 0, 0);
    x7 = x7 + 1.5F;
    y7 = y7 + 1;
    delay(10);
  } while (x7 < 280.0F);
}

// Each pass fills again from row 1 to fillausy1, which goes 0, 4, ... 516. That makes 130 passes,
// so c2 = 13 gives 1690 ms of pauses.
void fillaus(int c, int c2) {
  int fillausy1 = 0;
  do {
    kulmio4(0, fillausy1, 640, fillausy1, 640, 1, 0, 1, c, c);
    fillausy1 = fillausy1 + 4;
    delay(c2);
  } while (fillausy1 < 520);
}

void varjoteksti(int x, int y, const char* teksti, int c1, int c2, int siirto, device::CodeLine from) {
  const device::CalledFrom called(from);
  setcolor(c1);
  outtextxy(x + siirto, y, teksti);
  setcolor(c2);
  outtextxy(x, y, teksti);
}

void laatikko(device::CodeLine from) {
  const device::CalledFrom called(from);
  kulmio4(100, 170, 600, 170, 600, 270, 100, 270, 3, 3);
}

void jaahyvaiset() {
  std::printf("Shit olipa lyhyt;-)");
}
