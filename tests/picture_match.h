#pragma once
// A screenshot of the window held against the canvas it should show, for the window tests
// on X11 and on Wayland.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/canvas.h"
#include "tests/support/x_harness.h"

namespace testing_support {

inline std::uint32_t rgb_of(std::uint8_t colour) {
  const device::Rgb c = device::vga_palette[colour & 15];
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// What differs between a screenshot and the canvas at a whole scale with its top-left
// corner at (ox, oy), black all around; empty when they are equal.
inline std::string difference(const xharness::Image& shot, const device::Canvas& canvas, int scale, int ox, int oy) {
  long wrong = 0;
  std::string first;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const int cx = x - ox < 0 ? -1 : (x - ox) / scale;
      const int cy = y - oy < 0 ? -1 : (y - oy) / scale;
      std::uint32_t want = 0;
      if (cx >= 0 && cx < device::Canvas::width && cy >= 0 && cy < device::Canvas::height) {
        want = rgb_of(canvas.at(cx, cy));
      }
      if (shot.at(x, y) == want) continue;
      if (wrong++ == 0) {
        char text[120];
        std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06X instead of 0x%06X", x, y, shot.at(x, y), want);
        first = text;
      }
    }
  }
  return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels differ, " + first;
}

// Looks at the window until it holds the canvas at this scale and place, for up to
// `within` (a window repaints on its own time, after a resize too); "" once it does,
// else what differed last.
inline std::string window_difference(xharness::XClient& client, unsigned long window, const device::Canvas& canvas,
                                     int scale, int ox, int oy, std::chrono::milliseconds within) {
  std::string diff = "no picture read";
  const auto deadline = std::chrono::steady_clock::now() + within;
  do {
    if (const auto shot = client.capture(window)) diff = difference(*shot, canvas, scale, ox, oy);
    if (!diff.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (!diff.empty() && std::chrono::steady_clock::now() < deadline);
  return diff;
}

// The top-left corner of a place in the screenshot that holds the canvas at a whole scale,
// every pixel; nullopt if there is none. For a window whose place on the screen is not
// known (a compositor puts new windows where it likes, below their title bar).
inline std::optional<std::pair<int, int>> find_picture(const xharness::Image& shot, const device::Canvas& canvas,
                                                       int scale) {
  const int w = device::Canvas::width * scale;
  const int h = device::Canvas::height * scale;
  // A few pixels spread over the picture rule out most places at once.
  std::vector<std::pair<int, int>> probes(64);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    probes[i] = {static_cast<int>(i * 389) % w, static_cast<int>(i * 211) % h};
  }
  const auto matches_at = [&](int ox, int oy, int x, int y) {
    return shot.at(ox + x, oy + y) == rgb_of(canvas.at(x / scale, y / scale));
  };
  for (int oy = 0; oy + h <= shot.height; ++oy) {
    for (int ox = 0; ox + w <= shot.width; ++ox) {
      bool all = true;
      for (const auto& [x, y] : probes) {
        if (!matches_at(ox, oy, x, y)) {
          all = false;
          break;
        }
      }
      for (int y = 0; all && y < h; ++y) {
        for (int x = 0; all && x < w; ++x) all = matches_at(ox, oy, x, y);
      }
      if (all) return std::make_pair(ox, oy);
    }
  }
  return std::nullopt;
}

}  // namespace testing_support
