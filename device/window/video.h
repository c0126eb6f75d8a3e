#pragma once

namespace device::window {

// SDL's video subsystem, started for as long as the object lives, with the hints the
// show needs set before it starts.
class VideoSubsystem {
 public:
  // without_wayland: SDL's Wayland driver must not be tried, not even where it is named.
  explicit VideoSubsystem(bool without_wayland);
  ~VideoSubsystem();
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;

  bool ok() const { return ok_; }
  // The name of the video driver SDL started with, or nullptr if it did not start.
  const char* driver() const;

 private:
  bool ok_ = false;
};

}  // namespace device::window
