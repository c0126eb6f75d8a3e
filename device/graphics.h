#pragma once
// The graphics interface the show draws through: a 640 x 480 screen in 16 colours,
// drawing settings that persist from call to call, and the run-time services that the
// show paces and stops itself with. Coordinates may be any int: drawing is clipped to the
// screen. Colours keep their low four bits.
//
// Every traced call also takes `from`, the line of code that made it, filled in by the
// compiler at the call: the show passes nothing, and the trace can name the line.
#include "device/code_line.h"

// The result codes that this device produces. The interface passes them as int: as
// graphresult()'s value, in *graphdriver after a failed start-up, to grapherrormsg.
enum class GraphResult : int {
  ok = 0,
  not_installed = -1,  // a drawing call while graphics is closed
  not_detected = -2,   // no display to open, or a driver other than the VGA asked for
  no_memory = -5,      // the display opened but could not be given a way to draw
  invalid_mode = -10,  // a mode other than 2 asked for, or no window to be had
  error = -11,         // a setting out of range
};

// Start-up. *graphdriver 0 detects the display: on success it becomes 9 (VGA) and
// *graphmode 2 (640 x 480, 16 colours); on failure *graphdriver holds the result code.
// The screen starts black with colour 15, solid fill 15, solid 1-pixel lines and the
// built-in font at size 1, horizontal.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
// The result of the last start-up or failed setting, then reset to ok.
int graphresult();
// The text for a result code, in a buffer that the next call overwrites.
const char* grapherrormsg(int errorcode);
void closegraph();

void setcolor(int color, device::CodeLine from = device::CodeLine::here());
// Style 0 solid, 1 dotted, 2 dash-dot, 3 dashed, 4 the given 16-bit pattern; thickness 1
// or 3. Other values leave the settings as they were and set the result to error.
void setlinestyle(int linestyle, unsigned upattern, int thickness, device::CodeLine from = device::CodeLine::here());
// Pattern 0 fills with colour 0, patterns 1 to 12 fill solid in the given colour.
void setfillstyle(int pattern, int color, device::CodeLine from = device::CodeLine::here());
// The built-in 8 x 8 font, each font pixel a charsize x charsize block.
void settextstyle(int font, int direction, int charsize, device::CodeLine from = device::CodeLine::here());
void outtextxy(int x, int y, const char* textstring, device::CodeLine from = device::CodeLine::here());
void line(int x1, int y1, int x2, int y2, device::CodeLine from = device::CodeLine::here());
void rectangle(int left, int top, int right, int bottom, device::CodeLine from = device::CodeLine::here());
void bar(int left, int top, int right, int bottom, device::CodeLine from = device::CodeLine::here());
// numpoints corners, x and y in turn: filled with the fill settings, then outlined.
void fillpoly(int numpoints, const int* polypoints, device::CodeLine from = device::CodeLine::here());
// Drawn with the line thickness; a negative radius draws as its magnitude.
void circle(int x, int y, int radius, device::CodeLine from = device::CodeLine::here());

// Puts what has been drawn on view and returns ms milliseconds after the call.
void delay(int ms, device::CodeLine from = device::CodeLine::here());
// Waits for one key and returns it without echo; -1 at the end of input.
int getch();
