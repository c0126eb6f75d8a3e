#pragma once
// The show's routines. Each runs once, draws through the graphics interface and returns
// when its last pause is over; they meet only through the screen and the drawing
// settings that each leaves behind.

#include <array>

void initgraph();    // start graphics, or report why not and end the program
void esitys();       // the whole show between start-up and shutdown: each step in turn
void logo();         // the opening logo
void tyhjenna();     // the growing black box
void fillaus(int c, int c2);  // the curtain of colour c, c2 ms per step
void nelio();        // the zooming square
void ukko();         // the stick figure
void stardest();     // the star destroyer
void creditit();     // the credits

// One step of the show after start-up, and its name as a viewer knows it: the steps are
// the chapters that a player marks on its timeline.
struct Vaihe {
  const char* nimi;
  void (*kutsu)();
};
extern const std::array<Vaihe, 8> vaiheet;

// A text drawn twice on one row: in colour c1 shifted siirto pixels to the right, then
// in colour c2 at (x, y), so the first copy shows as a rim on the right of the strokes.
void varjoteksti(int x, int y, const char* teksti, int c1, int c2, int siirto);
// The caption box: the band that every caption of the spinning scenes is written in,
// wiped in cyan.
void laatikko();
