#pragma once
// What the Win32 window shares with every other backend: the picture's layout and
// overlay (device/picture/) and the player's view (player/view/), named here once for
// the files of this folder.
#include "device/picture/layout.h"
#include "device/picture/overlay.h"
#include "player/view/player_view.h"
#include "player/view/screenshot.h"

namespace device::win32 {

using device::window::fit;
using device::window::Layout;
using device::window::opening_scale;
using device::window::Overlay;
using device::window::PlayerView;
using device::window::put_overlay;
using device::window::Rect;
using device::window::pictures_env;
using device::window::pictures_folder;
using device::window::Saved;
using device::window::save_screenshot;
using device::window::blend;
using device::window::picture_pixel;

}  // namespace device::win32
