// The star destroyer: a title card and the flight of an eight-line figure whose first
// corner trails 200 pixels to the left, with a caption while it is off to the right.
// It draws with the 3-pixel lines and text size 2 that the zooming square left.
#include "ORBIFLUX/orbiflux.h"

#include "device/graphics.h"
#include "ORBIFLUX/kieppi.h"

namespace {

// Shown in frame 210, with the figure beyond the right edge.
void valiteksti() {
  varjoteksti(135, 200, "     TO BE CONTINUE...", 15, 4, 3);
  delay(2000);
  laatikko();
  delay(500);
}

}  // namespace

void stardest() {
  // Spokes from the centre to P2 and P4, the diagonal P3 P1, the spoke to P1, and the
  // outline P1 P2 P3 P4.
  static constexpr jana kuvio[] = {{0, 2}, {0, 4}, {3, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};

  varjoteksti(135, 200, "     3D STARDESTROYER", 15, 4, 3);
  delay(2000);
  laatikko();
  delay(500);

  kieppi({.i1 = 1, .i2 = 11, .i3 = 22, .i4 = 33,
          .siirto = 200.0,
          .kuvio = kuvio,
          .oikealle = 210,
          .tekstiruutu = 210,
          .teksti = valiteksti,
          .paluu_alku = 211, .paluu_loppu = 300,
          .vastakiepin_alku = 211,
          .loppuajo = 860,
          .viimeinen = 861});
}
