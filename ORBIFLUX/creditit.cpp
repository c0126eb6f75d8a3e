// The credits: a blue cross on the white backdrop, the names and greetings in six steps,
// each line a black shadow first and then its colour 3 pixels to the left, a hold, and
// the curtain to black.
#include "ORBIFLUX/orbiflux.h"

#include "device/graphics.h"

void creditit() {
  setfillstyle(1, 1);
  delay(500);
  bar(150, 0, 250, 640);
  delay(500);
  bar(0, 190, 640, 290);
  settextstyle(0, 0, 3);

  // The spaces in the lines are part of them: each takes a 24-pixel cell and so sets
  // where the visible words fall.
  varjoteksti(220, 100, "CODED BY ", 0, 2, 3);
  delay(200);

  setcolor(0);
  outtextxy(83, 150, "MORBIT & GRIM TIDES & ");
  outtextxy(83, 200, "       HALVOR         ");
  setcolor(5);
  outtextxy(80, 150, "MORBIT & GRIM TIDES & ");
  outtextxy(80, 200, "       HALVOR         ");
  delay(200);

  varjoteksti(80, 250, " GREETINGS TO ALL IN ", 0, 2, 3);
  delay(200);

  varjoteksti(160, 300, "VELTRANO 1996", 0, 5, 3);
  delay(200);

  varjoteksti(160, 350, "   HELD IN ", 0, 2, 3);
  delay(200);

  varjoteksti(40, 400, "VORTELI, ZANTO, FINLAND", 0, 5, 3);
  delay(3000);

  fillaus(0, 13);
  delay(300);
}
