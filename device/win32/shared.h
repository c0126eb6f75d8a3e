#pragma once
// What the Win32 window shares with every other backend: the picture's layout, pixel
// blocks and overlay (device/picture/) and the player's view (player/view/), named here once for
// the files of this folder.
#include "device/picture/layout.h"
#include "device/picture/overlay.h"
#include "device/picture/pixel_blocks.h"
#include "player/view/player_view.h"
#include "player/view/screenshot.h"

namespace device::win32 {

using device::picture::fit;
using device::picture::Layout;
using device::picture::opening_scale;
using device::picture::Overlay;
using player::view::PlayerView;
using device::picture::put_overlay;
using device::picture::Rect;
using player::view::pictures_env;
using player::view::pictures_folder;
using player::view::Saved;
using player::view::save_screenshot;
using player::view::show_ms_into_wait;
using device::picture::blend;
using device::picture::picture_pixel;
using device::picture::Palette32;
using device::picture::Pixels32;
using device::picture::Placement;
using device::picture::draw_changes;
using device::picture::placement_of;
using device::picture::xrgb_palette;

}  // namespace device::win32
