// The stick figure: a man with glasses and bared teeth, drawn once, then 288 frames of
// both arms turning about the shoulders in opposite senses and one leg kicking out in a
// 36-frame rhythm; last the whole screen is flooded cyan. It draws with the 3-pixel
// lines that the zooming square left, so each erase covers exactly what it erases.
#include "ORBIFLUX/orbiflux.h"

#include <cmath>

#include "device/graphics.h"
#include "include/veltrano.h"

void ukko() {
  // One index step is 18.91256 rad: three whole turns (6 pi) and 0.0630 rad more. So a
  // counter's step up turns a point about 3.61 degrees clockwise on the screen, where y
  // points down, a step down as far back, and a full turn takes about 99.7 steps.
  const float pii = 18.91256F;
  const int r1 = 50;  // arm
  const int r2 = 76;  // swinging leg
  int i1 = 0;         // left arm
  int i2 = 0;         // right arm
  int i3 = 115;       // swinging leg
  const int x1 = 250, y1 = 240;  // left shoulder
  const int x2 = 350, y2 = 240;  // right shoulder
  const int x3 = 300, y3 = 330;  // hip
  int frame = 0;  // place in the 36-frame cycle
  int timer = 0;  // cycles done

  setfillstyle(1, 0);
  setcolor(5);
  line(300, 330, 260, 395);          // standing leg
  circle(300, 145, 45);              // head
  rectangle(270, 120, 290, 140);     // left lens
  bar(275, 125, 285, 135);           // its pupil, black, no outline
  rectangle(300, 120, 320, 140);     // right lens
  line(290, 130, 300, 130);          // bridge
  line(270, 160, 320, 160);          // mouth
  rectangle(275, 160, 315, 170);     // teeth
  line(285, 160, 285, 170);
  line(295, 160, 295, 170);
  line(305, 160, 305, 170);

  do {
    i1 = i1 + 1;
    i2 = i2 - 1;
    // Each angle is formed in double: int * float would be computed in float, and that
    // rounding moves some hands by a pixel. The conversion to int truncates toward zero.
    const int xx1 = static_cast<int>(x1 + r1 * std::cos(i1 * static_cast<double>(pii)));
    const int yy1 = static_cast<int>(y1 + r1 * std::sin(i1 * static_cast<double>(pii)));
    const int xx2 = static_cast<int>(x2 + r1 * std::cos(i2 * static_cast<double>(pii)));
    const int yy2 = static_cast<int>(y2 + r1 * std::sin(i2 * static_cast<double>(pii)));
    const int xx3 = static_cast<int>(x3 + r2 * std::cos(i3 * static_cast<double>(pii)));
    const int yy3 = static_cast<int>(y3 + r2 * std::sin(i3 * static_cast<double>(pii)));

    setcolor(5);
    line(x1, y1, xx1, yy1);    // left arm
    line(x2, y2, xx2, yy2);    // right arm
    line(x1, y1, x2, y2);      // shoulders, mended where the arms were erased
    line(300, 190, 300, 330);  // body, mended likewise
    line(x3, y3, xx3, yy3);    // swinging leg
    delay(18);
    setcolor(3);
    line(x1, y1, xx1, yy1);
    line(x2, y2, xx2, yy2);
    line(x3, y3, xx3, yy3);

    frame = frame + 1;
    if (frame >= 1 && frame <= 15) i3 = i3 - 1;   // the leg kicks out...
    if (frame >= 16 && frame <= 30) i3 = i3 + 1;  // ...falls back, then rests
    if (frame == 36) {
      timer = timer + 1;
      frame = 0;
    }
  } while (timer != 8);

  kulmio4(0, 0, 640, 0, 640, 480, 0, 480, 3, 3);
}
