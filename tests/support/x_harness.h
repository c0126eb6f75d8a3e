#pragma once
// The few X client chores a test of the window needs: find a window, read its pixels and
// properties, resize, close or destroy it, press a key in it, hold the server, and stand
// in for a window manager. Shared by the window and hostile tests and the pacing and
// player_window benchmarks, which run the window on a private X server (xvfb.h), and by
// tests/window_shot, which takes the README's stills of the window on $DISPLAY.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xharness {

using std::chrono::milliseconds;

// Pixels as 0xRRGGBB, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// A connection to an X server.
class XClient {
 public:
  explicit XClient(const std::string& display);  // throws std::runtime_error
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // A viewable top-level window with this title, or with this title, " - " and more (as
  // the player's titles name the chapter), in a window manager's frame or not, waiting up
  // to timeout; 0 if none.
  unsigned long find_window(const std::string& title, milliseconds timeout);
  // Whether a window manager runs on the server (it has said so on the root window, as
  // EWMH's _NET_SUPPORTING_WM_CHECK), waiting up to timeout for one that is starting.
  bool window_manager_comes(milliseconds timeout);
  // The window's title as it is now.
  std::string title(unsigned long window);
  // The window's size in pixels.
  std::pair<int, int> size(unsigned long window);
  // The window's pixels as they are on the screen; it must lie wholly on the screen.
  std::optional<Image> capture(unsigned long window);
  void move_resize(unsigned long window, int x, int y, int width, int height);
  // Lays a white window of its own over the whole window for a moment, then takes it
  // away: the window is uncovered and must draw what it holds anew.
  void cover(unsigned long window);
  // What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
  void request_close(unsigned long window);
  // Destroys the window from outside, as `xdotool windowclose` does.
  void destroy(unsigned long window);
  // The window's 32-bit CARDINAL property of this name; nullopt where it has none.
  std::optional<long> cardinal(unsigned long window, const std::string& property);
  // All of the window's 32-bit CARDINAL property of this name (as _NET_WM_ICON's width,
  // height and pixels); empty where it has none.
  std::vector<long> cardinals(unsigned long window, const std::string& property);
  // The names of the atoms in the window's ATOM property of this name (as _NET_WM_STATE's
  // states); empty where it has none.
  std::vector<std::string> atoms(unsigned long window, const std::string& property);

  // Holds the server for this client alone, as a window manager may for a moment: other
  // clients' requests wait until the server is let go, while events still reach them.
  void grab_server();
  void ungrab_server();

  // Takes the window manager's part: from now on other clients' requests to map or
  // move top-level windows come here and are not carried out. False if another
  // client has it already.
  bool redirect_windows();
  // An EWMH state request (_NET_WM_STATE) sent to the root window, as a window manager
  // receives it: the action (0 remove, 1 add, 2 toggle) and the first state's name.
  struct StateRequest {
    long action;
    std::string state;
  };
  // The next one, waiting up to timeout; nullopt if none came. Needs redirect_windows().
  std::optional<StateRequest> next_state_request(milliseconds timeout);
  // Moves the pointer to (x, y) on the screen, as the user would: the windows under it
  // see it move.
  void move_pointer(int x, int y);
  // A press and release of the left button where the pointer is, sent to window. They
  // are sent events (XSendEvent), not the device's; a nested compositor takes them all the same.
  void click(unsigned long window);
  // A press and release of the key with this X keysym (e.g. XK_F11), or this keysym name
  // ("F11"), sent to window.
  void press_key(unsigned long window, unsigned long keysym);
  void press_key(unsigned long window, const std::string& key);
  // Keys by keysym name pressed in order and released the other way round, as a
  // modifier is held for a key: {"Control_L", "F5"}.
  void press_keys(unsigned long window, const std::vector<std::string>& keys);

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};

}  // namespace xharness
