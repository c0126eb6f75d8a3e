#pragma once
// A wl_shm buffer of XRGB8888 pixels in a memory file of its own, for the compositor to
// read. A fresh one is black.
#include <cstddef>
#include <memory>
#include <string>

#include "device/picture/pixel_blocks.h"

struct wl_buffer;
struct wl_buffer_listener;
struct wl_shm;

namespace device::window::wayland {

class ShmBuffer {
 public:
  // Whether the buffer's pixels are mapped here to be drawn in; one that only ever
  // shows black needs no mapping, and its untouched pages take no memory.
  enum class Access { drawn, black };

  // A width x height buffer, or nullptr with why not in *error (the system's reason).
  static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height, Access access, std::string* error);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  int width() const { return width_; }
  int height() const { return height_; }
  picture::Pixels32 pixels() const { return {static_cast<std::uint32_t*>(map_), width_}; }

  // The compositor holds the buffer from its attachment until it releases it; meanwhile
  // its pixels must not change.
  bool busy() const { return busy_; }
  void attached() { busy_ = true; }

 private:
  ShmBuffer(int width, int height) : width_(width), height_(height) {}
  static void on_release(void* data, wl_buffer* buffer);
  static const wl_buffer_listener kListener;

  int width_;
  int height_;
  wl_buffer* buffer_ = nullptr;
  void* map_ = nullptr;
  std::size_t bytes_ = 0;
  bool busy_ = false;
};

}  // namespace device::window::wayland
