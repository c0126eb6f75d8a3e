#pragma once
// The show as `orbiflux --from MS` and `orbiflux --player` play it.
#include <cstdint>

namespace player {

struct Request {
  std::int64_t from_ms = 0;  // the show time the show starts at
  bool controls = false;     // the viewer steers it (pause, seek, step, speed)
};

// Plays the show from start-up to shutdown on the platform's display. Returns 0 once it
// has ended (the farewell is the caller's), or 2 after one line on standard error when
// the request cannot be played: a start past the end of the show, controls on a display
// that cannot take them. Ends the program itself as the show does: status 1 when
// start-up fails, 130 when the viewer closes the display.
int play(const Request& request);

}  // namespace player
