#pragma once
// The spinning-shape flight shared by the zooming square and the star destroyer: a
// figure about a centre P0 with four corners P1 to P4 on a circle, flown across the
// screen, back to rest, breathing, and out again on a schedule keyed on the frame.
#include <span>

// One line of the figure, from one of its points to another: 0 is the centre P0, 1 to 4
// the corners P1 to P4.
struct jana {
  int alku;
  int loppu;
};

// What one scene makes of the flight. Frame ranges include both ends.
struct kieppiarvot {
  int i1, i2, i3, i4;            // start indices of the corners P1 to P4
  double siirto;                 // subtracted from P1's x before truncation
  std::span<const jana> kuvio;   // the figure, drawn and erased in this order
  int oikealle;                  // last frame of the run to the right, x +5
  int tekstiruutu;               // the frame whose updates begin with the caption
  void (*teksti)();              // the caption shown while the figure is off screen
  int paluu_alku, paluu_loppu;   // the run back, x -6
  int vastakiepin_alku;          // first frame of the counter-spin
  int loppuajo;                  // last frame of the final run to the right, x +6
  int viimeinen;                 // the last frame
};

// Runs the flight from frame 0 to the last frame and returns with the figure erased and
// the drawing colour 3. Each frame draws the figure in colour 5, holds it for 30 ms and
// erases it in colour 3, the backdrop.
void kieppi(const kieppiarvot& a);
