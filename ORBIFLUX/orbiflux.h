#pragma once
// The show's routines. Each runs once, draws through the graphics interface and returns
// when its last pause is over; they meet only through the screen and the drawing
// settings that each leaves behind.

#include <array>
#include <cstddef>
#include <functional>

#include "device/code_line.h"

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

// What a caller of run_show does between the parts of the show; any may be left empty.
struct ShowHooks {
  std::function<void()> opened = {};            // graphics are open, no step has begun
  std::function<void(const Vaihe&)> step = {};  // the step is about to begin
  std::function<void()> steps_over = {};        // the last step is over, graphics open
  // The index in vaiheet of the step the run begins at; the steps before it are left
  // out (past the last, every step is). The steps meet only through the device, so
  // `opened` puts the device's state back as it was when that step began in a run from
  // the start (device::DeviceState), and the run goes on as that one does.
  std::size_t first_step = 0;
};
// The show as the program runs it: start-up (initgraph), each step in turn from
// hooks.first_step, shutdown (closegraph). Graphics close also when the show is left by an exception (the player
// throws out of a wait to play the show again), which goes on to the caller.
void run_show(const ShowHooks& hooks = {});
// The show's last word: its farewell line on the console, with no line break, printed
// once graphics are closed.
void jaahyvaiset();

// A text drawn twice on one row: in colour c1 shifted siirto pixels to the right, then
// in colour c2 at (x, y), so the first copy shows as a rim on the right of the strokes.
// The helpers' `from`, the caller's line, is filled in by the compiler: the trace names
// it beside the line of each call made in the helper.
void varjoteksti(int x, int y, const char* teksti, int c1, int c2, int siirto,
                 device::CodeLine from = device::CodeLine::here());
// The caption box: the band that every caption of the spinning scenes is written in,
// wiped in cyan.
void laatikko(device::CodeLine from = device::CodeLine::here());
