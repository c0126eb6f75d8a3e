#pragma once
// Rectangles of the window's own pixels handed to the X server inside the requests
// themselves (PutImage), so that a present does not wait for a server that keeps up
// (one that has not yet read the last present's requests is waited for). SDL's update
// puts them through shared memory instead and then waits for the server's answer
// (XSync), because that memory must not change while the server may still read it: a
// sleep and a wake-up at every present, which costs more than the copy when little
// changed. Each request costs a write to the connection of its own, so the rectangles go
// as their bounding box where that is small enough, the window's pixels between them
// being what the window already shows. Above kMaxBytes a present is better off through
// shared memory.
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/picture/layout.h"

namespace device::window::x11 {

class WindowPut {
 public:
  // The most pixel bytes a present sends this way.
  static constexpr std::size_t kMaxBytes = std::size_t{128} * 1024;

  WindowPut(::Display* display, ::Window window) : display_(display), window_(window) {}
  ~WindowPut();
  WindowPut(const WindowPut&) = delete;
  WindowPut& operator=(const WindowPut&) = delete;

  // What of rects goes this way, into out: their bounding box alone, or all of them,
  // whichever holds at most kMaxBytes, preferring the box; nothing: neither does.
  static void choose(std::span<const picture::Rect> rects, std::vector<picture::Rect>& out);

  // Sends rects of the 32-bit picture at pixels (width x height, pitch bytes a row) to
  // the same place in the window, and flushes them to the server, or waits for it to
  // take them all where it was still behind. False when the window cannot take such
  // pictures: then nothing was sent.
  bool put(const std::uint32_t* pixels, int width, int height, int pitch, std::span<const picture::Rect> rects);

 private:
  bool ready();

  ::Display* display_;
  ::Window window_;
  GC gc_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  bool failed_ = false;  // the window's visual takes no 32-bit pictures
};

}  // namespace device::window::x11
