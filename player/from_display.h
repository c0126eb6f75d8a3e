#pragma once
#include <cstdint>
#include <memory>

#include "device/display.h"
#include "showtime/show_clock.h"

namespace player {

// Starts the show at a moment of its own on any display: up to that show time the waits
// pass at once and unseen; the wait that holds it is shown for what is left of it, and
// from there on the display plays the show as ever.
class FromDisplay final : public device::Display {
 public:
  FromDisplay(std::unique_ptr<device::Display> display, std::int64_t from_ms)
      : display_(std::move(display)), from_ms_(from_ms) {}

  GraphResult open() override;
  bool delay(const device::Canvas& canvas, int ms) override;
  void close() override;

 private:
  std::unique_ptr<device::Display> display_;
  std::int64_t from_ms_;
  showtime::ShowClock show_;
  const device::Canvas* canvas_ = nullptr;  // the device's, as the waits hand it over
};

}  // namespace player
