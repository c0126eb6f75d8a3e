// The zooming square: a title card, the square's flight with two captions while it is
// off to the right, and a closing caption. It leaves 3-pixel lines and text size 2 in
// force for the rest of the show.
#include "ORBIFLUX/orbiflux.h"

#include "device/graphics.h"
#include "ORBIFLUX/kieppi.h"

namespace {

// Shown in frame 170, with the square beyond the right edge.
void valiteksti() {
  setcolor(15);
  settextstyle(0, 0, 2);
  outtextxy(138, 200, "YOU HAVE SEEN NOTHING YET!");
  setcolor(4);
  outtextxy(135, 200, "YOU HAVE SEEN NOTHING YET!");
  delay(900);
  laatikko();
  varjoteksti(135, 200, "     IT WILL BE BACK!", 15, 4, 3);
  delay(1400);
  laatikko();
}

}  // namespace

void nelio() {
  // The closed quadrilateral P1 P2 P3 P4.
  static constexpr jana kuvio[] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};

  setlinestyle(0, 0, 3);
  settextstyle(0, 0, 3);
  setcolor(15);
  delay(1000);
  outtextxy(135, 200, "2D ZOOMING SQUARE");
  setcolor(4);
  outtextxy(131, 200, "2D ZOOMING SQUARE");
  delay(1500);
  laatikko();

  kieppi({.i1 = 1, .i2 = 25, .i3 = 50, .i4 = 75,
          .siirto = 0.0,
          .kuvio = kuvio,
          .oikealle = 170,
          .tekstiruutu = 170,
          .teksti = valiteksti,
          .paluu_alku = 171, .paluu_loppu = 240,
          .vastakiepin_alku = 170,
          .loppuajo = 844,
          .viimeinen = 845});

  delay(500);
  varjoteksti(135, 200, "     320200, VELT HEH!", 15, 4, 3);
  delay(2000);
  laatikko();
  delay(500);
}
