#include "device/window/x11/x11_put.h"

#include <X11/Xutil.h>

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>

namespace device::window::x11 {

WindowPut::~WindowPut() {
  if (gc_ != nullptr) XFreeGC(display_, gc_);
}

namespace {

std::size_t bytes_of(const picture::Rect& r) {
  return static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * sizeof(std::uint32_t);
}

// Whether the server has yet to read some of what was sent to it: the bytes still in the
// connection's send queue. A server that keeps up has read a present's requests long
// before the next one.
bool server_behind([[maybe_unused]] ::Display* display) {
#if defined(__linux__)
  int queued = 0;
  return ioctl(ConnectionNumber(display), SIOCOUTQ, &queued) == 0 && queued > 0;
#else
  return false;
#endif
}

}  // namespace

void WindowPut::choose(std::span<const picture::Rect> rects, std::vector<picture::Rect>& out) {
  out.clear();
  if (rects.empty()) return;
  int x0 = rects.front().x;
  int y0 = rects.front().y;
  int x1 = x0;
  int y1 = y0;
  std::size_t bytes = 0;
  for (const picture::Rect& r : rects) {
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w);
    y1 = std::max(y1, r.y + r.h);
    bytes += bytes_of(r);
  }
  const picture::Rect box{x0, y0, x1 - x0, y1 - y0};
  if (bytes_of(box) <= kMaxBytes) {
    out.push_back(box);
  } else if (bytes <= kMaxBytes) {
    out.assign(rects.begin(), rects.end());
  }
}

// The window's visual, asked once: SDL's window surface has its pixel format.
bool WindowPut::ready() {
  if (gc_ != nullptr || failed_) return !failed_;
  XWindowAttributes a{};
  if (XGetWindowAttributes(display_, window_, &a) == 0 || (a.depth != 24 && a.depth != 32)) {
    failed_ = true;
    return false;
  }
  visual_ = a.visual;
  depth_ = a.depth;
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  failed_ = gc_ == nullptr;
  return !failed_;
}

bool WindowPut::put(const std::uint32_t* pixels, int width, int height, int pitch,
                    std::span<const picture::Rect> rects) {
  if (!ready()) return false;
  const bool behind = server_behind(display_);
  // An image header over the caller's pixels; Xlib copies from them into the requests.
  XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, pitch);
  if (image == nullptr) return false;
  if (image->bits_per_pixel != 32) {
    image->data = nullptr;
    XDestroyImage(image);
    failed_ = true;
    return false;
  }
  for (const picture::Rect& r : rects) {
    XPutImage(display_, window_, gc_, image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
              static_cast<unsigned>(r.h));
  }
  image->data = nullptr;  // the pixels are not the image's to free
  XDestroyImage(image);
  // Nothing here waits for the server, so one that stopped reading would never be seen
  // to: the requests would pile up unread for as long as the connection takes them. A
  // server still behind from the last present is waited for instead, which holds the
  // show to the pace of a slow server and leaves a stopped one to the stall watchdog,
  // as at any call that waits for an answer.
  if (behind) {
    XSync(display_, False);
  } else {
    XFlush(display_);
  }
  return true;
}

}  // namespace device::window::x11
