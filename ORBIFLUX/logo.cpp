// The opening logo: a burst of rings, the word in white with its letters redrawn in red
// one at a time, then the rings drawn again in black over everything.
#include "ORBIFLUX/orbiflux.h"

#include "device/graphics.h"

void logo() {
  int b = 500;
  int a = 0;
  int z = 0;

  // 256 rings from radius 500 inwards, 3 pixels apart, each in the next colour number;
  // only the low four bits count, so the sixteen colours repeat from the outside in. The
  // last 89 radii are negative and the device draws them as their magnitude.
  do {
    setcolor(a);
    circle(320, 240, b);
    a = a + 1;
    b = b - 3;
  } while (a < 256);

  setcolor(15);
  settextstyle(0, 0, 8);
  outtextxy(135, 200, "KOMA-Z");
  setlinestyle(0, 0, 1);
  setcolor(4);
  delay(500);

  // One size smaller, each red letter on the top-left corner of its white one.
  settextstyle(0, 0, 7);
  outtextxy(135, 200, "K");
  delay(500);
  outtextxy(199, 200, "O");
  delay(500);
  outtextxy(263, 200, "M");
  delay(500);
  outtextxy(327, 200, "A");
  delay(500);
  outtextxy(391, 200, "-");
  delay(500);
  outtextxy(455, 200, "Z");
  delay(2000);

  // The same rings again in colour 16, which draws black: they vanish and cut black
  // rings through the word.
  b = 500;
  do {
    setcolor(16);
    circle(320, 240, b);
    z = z + 1;
    b = b - 3;
  } while (z < 256);
  delay(1500);
}
