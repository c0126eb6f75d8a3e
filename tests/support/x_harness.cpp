/*
 * Drives an X server as an ordinary Xlib client: it looks windows up, reads pixels and properties,
 * and makes requests and synthetic events. A window is passed around as a bare X id, normally one
 * that find_window returned, and it can vanish between two calls. The constructor therefore
 * replaces Xlib's error handler, and a failed read shows up as 0, nullopt or an empty value. The
 * methods share one connection, whose event queue next_state_request drains and whose key clock
 * runs on from one key event to the next. The error handler and g_failed belong to the whole
 * process, so redirect_windows must not run beside other Xlib use.
 */
#include "tests/support/x_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

namespace xharness {
namespace {

using Clock = std::chrono::steady_clock;

// Xlib's default error handler ends the program; a test would rather see the failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Set by note_x_error while a call is watched for errors.
bool g_failed = false;
// Xlib calls the handler only when it reads the error from the connection, so g_failed means
// something only after an XSync that follows the watched request.
int note_x_error(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

// A window's title: WM_NAME, or else _NET_WM_NAME, the only one some programs set.
std::string title_of(Display* d, Window w) {
  std::string title;
  char* name = nullptr;
  // Xlib allocates the name, so it is copied before being freed.
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
    return title;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most 4096 bytes of the title are read. A property
  // of another type comes back with no items, which leaves the title empty.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 8) title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

// The first viewable window under parent with this title, or this title, " - " and
// more, looked for through the whole tree: a window manager puts each top-level window
// in a frame of its own.
Window titled_window(Display* d, Window parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  // Fails when parent has gone since it was listed; the search then goes on with its siblings.
  if (XQueryTree(d, parent, &root, &up, &children, &n) == 0) return 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    XWindowAttributes a{};
    const std::string t = title_of(d, children[i]);
    // rfind from position 0 is a prefix test: for "Player", both "Player" and "Player - One"
    // match, but "Player2" does not.
    const bool titled = t == title || t.rfind(title + " - ", 0) == 0;
    if (titled && XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) {
      found = children[i];
    }
  }
  // Goes deeper only once no direct child has matched, so a match on this level wins over one
  // nested in an earlier sibling.
  for (unsigned int i = 0; i < n && found == 0; ++i) found = titled_window(d, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

// Defined here so that the header needs no Xlib types.
struct XClient::Connection {
  Display* display = nullptr;
  Time key_time_ms = 1000;  // the time stamp of the last key event sent
};

XClient::XClient(const std::string& display) : c_(std::make_unique<Connection>()) {
  // Holds for the whole process, not just this connection, and stays in place after the client is
  // gone.
  XSetErrorHandler(ignore_x_error);
  c_->display = XOpenDisplay(display.c_str());
  if (c_->display == nullptr) throw std::runtime_error("cannot connect to X display " + display);
}

XClient::~XClient() { XCloseDisplay(c_->display); }

unsigned long XClient::find_window(const std::string& title, milliseconds timeout) {
  Display* d = c_->display;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The tree is searched before the deadline is checked, so even a zero or negative timeout gets
    // one full look.
    const Window found = titled_window(d, DefaultRootWindow(d), title);
    if (found != 0 || Clock::now() >= deadline) return found;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::string XClient::title(unsigned long window) { return title_of(c_->display, window); }

bool XClient::window_manager_comes(milliseconds timeout) {
  Display* d = c_->display;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asking for a property that does not exist also returns Success, but with type None, so both
    // are tested.
    const bool set = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format,
                                        &count, &after, &data) == Success &&
                     type != None;
    if (data != nullptr) XFree(data);
    if (set) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::pair<int, int> XClient::size(unsigned long window) {
  XWindowAttributes a{};
  // A window that no longer exists gives 0 by 0, which capture turns into nullopt.
  if (XGetWindowAttributes(c_->display, window, &a) == 0) return {0, 0};
  return {a.width, a.height};
}

std::optional<Image> XClient::capture(unsigned long window) {
  Display* d = c_->display;
  // Has the server carry out this client's earlier requests before the size and pixels are read.
  XSync(d, False);
  const auto [w, h] = size(window);
  if (w <= 0 || h <= 0) return std::nullopt;
  // The server refuses an area that is not wholly on the screen; with the error ignored, that
  // arrives here as a null image.
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  // A TrueColor visual: each channel is a run of bits given by its mask.
  const auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
    // Without this, the search below for the lowest set bit would never find one.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) ++shift;
    const unsigned long max = mask >> shift;
    // Scales the channel to 0..255. With mask 0xF800, shift is 11 and max is 31, so a pixel of
    // 0x8000 gives 16 * 255 / 31 = 131, and a full channel gives exactly 255.
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255UL / max);
  };
  Image out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<std::size_t>(w) * h);
  // The usual 24-bit visual, read straight from the image's rows.
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
      image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
    for (int y = 0; y < h; ++y) {
      // Each row starts at a multiple of bytes_per_line, which may include padding, so it is not
      // worked out from the width.
      const auto* in = reinterpret_cast<const std::uint8_t*>(image->data) + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
      for (int x = 0; x < w; ++x, in += 4) {
        // The least significant byte comes first: bytes 56 34 12 in memory become 0x123456, and
        // the fourth byte is dropped.
        out.rgb[static_cast<std::size_t>(y) * w + x] = (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
      }
    }
    XDestroyImage(image);
    return out;
  }
  // Any other layout goes through XGetPixel, which handles byte order and pixel size but costs a
  // call for each pixel.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.rgb[static_cast<std::size_t>(y) * w + x] = (channel(p, image->red_mask) << 16) |
                                                     (channel(p, image->green_mask) << 8) |
                                                     channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return out;
}

void XClient::move_resize(unsigned long window, int x, int y, int width, int height) {
  XMoveResizeWindow(c_->display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(c_->display, False);
}

void XClient::cover(unsigned long window) {
  Display* d = c_->display;
  const auto [w, h] = size(window);
  int x = 0;
  int y = 0;
  Window child = 0;
  // The window may sit inside a frame, so its origin is translated to root coordinates, where the
  // covering window is created.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSetWindowAttributes a{};
  // Keeps a window manager from framing or moving the covering window, which has to lie exactly
  // over its target.
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, DefaultScreen(d));
  const Window over = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                    0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, over);
  XSync(d, False);
  std::this_thread::sleep_for(milliseconds(200));
  XDestroyWindow(d, over);
  XSync(d, False);
}

void XClient::request_close(unsigned long window) {
  Display* d = c_->display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. It is only a
  // request: the call returns without waiting for the window to close.
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
}

void XClient::destroy(unsigned long window) {
  XDestroyWindow(c_->display, window);
  XFlush(c_->display);
}

std::optional<long> XClient::cardinal(unsigned long window, const std::string& property) {
  Display* d = c_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(d, window, XInternAtom(d, property.c_str(), False), 0, 1, False, XA_CARDINAL,
                                     &type, &format, &count, &after, &data);
  std::optional<long> value;
  // One item is asked for, so a longer list yields its first value. A property of another type
  // fails the type check.
  if (got == Success && type == XA_CARDINAL && format == 32 && count == 1) {
    value = *reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items over as longs
  }
  if (data != nullptr) XFree(data);
  return value;
}

std::vector<long> XClient::cardinals(unsigned long window, const std::string& property) {
  Display* d = c_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units: far more than any icon holds.
  const int got = XGetWindowProperty(d, window, XInternAtom(d, property.c_str(), False), 0, 1L << 24, False,
                                     XA_CARDINAL, &type, &format, &count, &after, &data);
  std::vector<long> values;
  if (got == Success && type == XA_CARDINAL && format == 32) {
    const auto* items = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items over as longs
    // An item takes the size of a long in memory, whatever its 32 bits on the wire, so the range
    // is counted in items and not in bytes.
    values.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}

std::vector<std::string> XClient::atoms(unsigned long window, const std::string& property) {
  Display* d = c_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(d, window, XInternAtom(d, property.c_str(), False), 0, 1024, False, XA_ATOM,
                                     &type, &format, &count, &after, &data);
  std::vector<std::string> names;
  if (got == Success && type == XA_ATOM && format == 32) {
    const auto* items = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(d, items[i]);
      // An atom the server cannot name is left out, so the result can be shorter than the
      // property.
      if (name != nullptr) {
        names.emplace_back(name);
        XFree(name);
      }
    }
  }
  if (data != nullptr) XFree(data);
  return names;
}

void XClient::press_key(unsigned long window, const std::string& key) {
  press_key(window, XStringToKeysym(key.c_str()));
}

void XClient::grab_server() {
  XGrabServer(c_->display);
  // Waits for the server's answer, so the grab is in force when this returns.
  XSync(c_->display, False);
}

void XClient::ungrab_server() {
  XUngrabServer(c_->display);
  XSync(c_->display, False);
}

bool XClient::redirect_windows() {
  Display* d = c_->display;
  // Lets errors from earlier requests reach the ignoring handler first, so that they are not taken
  // for a refusal of the request below.
  XSync(d, False);
  g_failed = false;
  XSetErrorHandler(note_x_error);
  XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);  // BadAccess here: another client is the window manager
  XSetErrorHandler(ignore_x_error);
  return !g_failed;
}

std::optional<XClient::StateRequest> XClient::next_state_request(milliseconds timeout) {
  Display* d = c_->display;
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Xlib's own queue is emptied before poll, since an event already read from the socket would
    // not wake it. XPending also flushes requests still waiting to be sent.
    while (XPending(d) > 0) {
      XEvent e{};
      XNextEvent(d, &e);
      // Other events are taken off the queue and dropped, among them the map and configure
      // requests that redirect_windows brings in.
      if (e.type != ClientMessage || e.xclient.message_type != state) continue;
      char* name = XGetAtomName(d, static_cast<Atom>(e.xclient.data.l[1]));
      StateRequest request{e.xclient.data.l[0], name != nullptr ? name : ""};
      if (name != nullptr) XFree(name);
      return request;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    // The result is not needed: after an event, a timeout or an interruption the loop looks at the
    // queue and the time left again.
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

void XClient::move_pointer(int x, int y) {
  Display* d = c_->display;
  // With no source window the move is unconditional, and x and y are absolute because the
  // destination is the root window.
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XSync(d, False);
}

namespace {

// An input event for window at the pointer's place, as the server would fill it in.
XEvent input_event(Display* d, unsigned long window, int type) {
  XEvent e{};
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int mask = 0;
  // Gives the pointer's place both relative to window and on the root, so a sent click lands
  // wherever move_pointer last put it.
  XQueryPointer(d, window, &root, &child, &root_x, &root_y, &x, &y, &mask);
  XKeyEvent& k = e.xkey;  // button and key events share these fields
  k.type = type;
  k.display = d;
  k.window = window;
  k.root = root;
  k.subwindow = None;
  k.time = CurrentTime;
  k.x = x;
  k.y = y;
  k.x_root = root_x;
  k.y_root = root_y;
  k.same_screen = True;
  return e;
}

void send_input(Display* d, unsigned long window, XEvent& e, long mask) {
  // True lets the event pass up to an ancestor when no client has selected this type of event on
  // window itself.
  XSendEvent(d, window, True, mask, &e);
  XSync(d, False);
}

// Each key event is stamped 50 ms after the one before, as a keyboard's are. Clients
// take a release followed by a press of the same key stamped within a millisecond of it
// for the keyboard's auto-repeat (SDL among them), so two presses stamped alike, such as
// CurrentTime (0) each, would be one press held down whenever the show reads both at once.
void send_key(Display* d, Time& stamp, unsigned long window, KeySym keysym, int type) {
  XEvent e = input_event(d, window, type);
  e.xkey.keycode = XKeysymToKeycode(d, keysym);
  // The stamp lives in the connection, so it keeps rising across calls: the first key goes down at
  // 1050 and up at 1100, and the next goes down at 1150.
  stamp += 50;
  e.xkey.time = stamp;
  send_input(d, window, e, type == KeyPress ? KeyPressMask : KeyReleaseMask);
}

}  // namespace

void XClient::click(unsigned long window) {
  Display* d = c_->display;
  for (const int type : {ButtonPress, ButtonRelease}) {
    XEvent e = input_event(d, window, type);
    e.xbutton.button = Button1;
    // The state field tells which buttons were down just before the event: none for the press, the
    // left one for its release.
    e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    send_input(d, window, e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  }
}

void XClient::press_key(unsigned long window, unsigned long keysym) {
  for (const int type : {KeyPress, KeyRelease}) send_key(c_->display, c_->key_time_ms, window, keysym, type);
}

void XClient::press_keys(unsigned long window, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) send_key(c_->display, c_->key_time_ms, window, XStringToKeysym(key.c_str()), KeyPress);
  // For {"Control_L", "F5"} on a new connection: Control_L down at 1050, F5 down at 1100, F5 up at
  // 1150, Control_L up at 1200.
  std::for_each(keys.rbegin(), keys.rend(), [&](const std::string& key) {
    send_key(c_->display, c_->key_time_ms, window, XStringToKeysym(key.c_str()), KeyRelease);
  });
}

}  // namespace xharness
