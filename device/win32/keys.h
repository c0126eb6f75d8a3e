#pragma once
// What a key means to the window and to the player, from the keyboard messages Windows
// sends: the keys themselves (WM_KEYDOWN, WM_SYSKEYDOWN) by virtual-key code, and the
// punctuation keys (, . [ ]) by the character they type (WM_CHAR), as the SDL window
// reads them by the key's symbol in the viewer's layout. No Win32 here: the codes are
// passed in, so it is checked without a window.
#include "device/viewer_display.h"

namespace device::win32 {

struct KeyPress {
  enum class Source { key, character };
  Source source = Source::key;
  unsigned code = 0;  // a virtual-key code (key) or a UTF-16 unit (character)
  bool repeat = false;  // held down: the key was down before this message
  bool alt = false;
  bool ctrl = false;
};

struct KeyMeaning {
  enum class What { none, toggle_fullscreen, screenshot, control };
  What what = What::none;
  Command::Kind control = Command::Kind::timeout;  // with control
};

// F11 and Alt+Enter toggle fullscreen, F12 and Ctrl+F5 save a screenshot, with or
// without the player; the player's keys mean something only to it. A held key repeats
// only the steps (Left, Right, comma, period).
KeyMeaning meaning_of(const KeyPress& key);

// The virtual-key codes read here, as <winuser.h> numbers them.
namespace vk {
inline constexpr unsigned enter = 0x0D;
inline constexpr unsigned space = 0x20;
inline constexpr unsigned page_up = 0x21;
inline constexpr unsigned page_down = 0x22;
inline constexpr unsigned end = 0x23;
inline constexpr unsigned home = 0x24;
inline constexpr unsigned left = 0x25;
inline constexpr unsigned right = 0x27;
inline constexpr unsigned f5 = 0x74;
inline constexpr unsigned f11 = 0x7A;
inline constexpr unsigned f12 = 0x7B;
}  // namespace vk

}  // namespace device::win32
