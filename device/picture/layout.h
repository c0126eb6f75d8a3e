#pragma once
// Where the picture goes in the window. Plain arithmetic, so it is the same for every
// presenter and can be checked without a display.
namespace device::picture {

// A rectangle of output pixels: its top-left corner and its size.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// The picture at a whole scale (each canvas pixel a scale x scale block), or at scale 0
// shrunk to fit an output smaller than the canvas, and the rectangle it fills.
struct Layout {
  int scale = 1;
  Rect picture;

  friend bool operator==(const Layout&, const Layout&) = default;
};

// Where the picture goes in an output of width x height pixels: at the largest whole
// scale that fits, centred on black. An output smaller than the picture itself shrinks
// it to fit rather than crop it.
Layout fit(int width_px, int height_px);

// Room left on the desktop for panels and the title bar when the window opens.
inline constexpr int kDesktopMarginPx = 64;

// The scale the window opens at on a desktop whose usable area is width x height: the
// largest whole multiple of the canvas that fits with the margin, at least 1.
int opening_scale(int usable_width_px, int usable_height_px);

}  // namespace device::picture
