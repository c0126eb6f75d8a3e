// The spinning-shape flight of the zooming square and the star destroyer.
#include "ORBIFLUX/kieppi.h"

#include <cmath>

#include "device/graphics.h"

namespace {

// Corner point at index i: trunc(r cos(i pii) + x - siirto), trunc(r sin(i pii) + y).
// The angle is formed in double, since int * float would be computed in float and that
// rounding moves some corners by a pixel. The conversion to int truncates toward zero.
void kulma(int r, int i, float pii, int x, int y, double siirto, int& xx, int& yy) {
  const double angle = i * static_cast<double>(pii);
  xx = static_cast<int>(r * std::cos(angle) + x - siirto);
  yy = static_cast<int>(r * std::sin(angle) + y);
}

// Turns all four corners together, so their spacing never changes.
void kaanna(int& i1, int& i2, int& i3, int& i4, int d) {
  i1 = i1 + d;
  i2 = i2 + d;
  i3 = i3 + d;
  i4 = i4 + d;
}

void piirra(std::span<const jana> kuvio, const int* xx, const int* yy) {
  for (const jana j : kuvio) line(xx[j.alku], yy[j.alku], xx[j.loppu], yy[j.loppu]);
}

}  // namespace

void kieppi(const kieppiarvot& a) {
  // One index step is 18.91256 rad: three whole turns (6 pi) and 0.0630 rad more. So a
  // counter's step up turns a point about 3.61 degrees clockwise on the screen, where y
  // points down, a step down as far back, and a full turn takes about 99.7 steps.
  const float pii = 18.91256F;
  int frame = 0;
  int x = -120;
  int y = 200;
  int r = 60;
  int i1 = a.i1;
  int i2 = a.i2;
  int i3 = a.i3;
  int i4 = a.i4;
  int timer = 0;
  int laskuri = 0;
  int xx[5] = {};  // P0 (the centre) and the corners P1 to P4
  int yy[5] = {};
  for (;;) {
    if (frame <= 169) kaanna(i1, i2, i3, i4, 1);

    xx[0] = x;
    yy[0] = y;
    kulma(r, i1, pii, x, y, a.siirto, xx[1], yy[1]);
    kulma(r, i2, pii, x, y, 0.0, xx[2], yy[2]);
    kulma(r, i3, pii, x, y, 0.0, xx[3], yy[3]);
    kulma(r, i4, pii, x, y, 0.0, xx[4], yy[4]);

    setcolor(5);
    piirra(a.kuvio, xx, yy);
    delay(30);
    setcolor(3);
    piirra(a.kuvio, xx, yy);

    if (frame <= a.oikealle) x = x + 5;
    if (frame == a.tekstiruutu) a.teksti();
    if (frame >= a.paluu_alku && frame <= a.paluu_loppu) x = x - 6;
    if (frame >= a.vastakiepin_alku && frame < 609) kaanna(i1, i2, i3, i4, -1);
    if (frame >= 245) timer = timer + 1;
    if (timer >= 2 && timer <= 61) r = r + 2;
    if (timer >= 62 && timer <= 151) r = r - 2;
    if (timer >= 152 && timer <= 181) r = r + 2;
    if (laskuri == 2) timer = timer - 1;
    if (timer >= 181) {
      timer = 0;
      laskuri = laskuri + 1;
    }
    if (frame >= 610 && frame <= 675) kaanna(i1, i2, i3, i4, 1);
    if (frame >= 610 && frame <= 640) x = x + 4;
    if (frame >= 641 && frame <= 660) {
      x = x + 6;
      y = y + 6;
    }
    if (frame >= 675 && frame <= 736) kaanna(i1, i2, i3, i4, -1);
    if (frame >= 661 && frame <= 675) {
      x = x - 6;
      y = y + 6;
    }
    if (frame >= 676 && frame <= 735) {
      x = x - 6;
      y = y - 6;
    }
    if (frame >= 736) kaanna(i1, i2, i3, i4, 1);
    if (frame >= 736 && frame <= 740) {
      x = x - 6;
      y = y + 6;
    }
    if (frame >= 741 && frame <= 760) {
      x = x + 6;
      y = y + 6;
    }
    if (frame >= 761 && frame <= a.loppuajo) x = x + 6;

    if (frame == a.viimeinen) return;
    frame = frame + 1;
  }
}
