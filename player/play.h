#pragma once
// The show as `orbiflux --from MS` and `orbiflux --player` play it.
#include <cstdint>
#include <string>

namespace player {

// How the show is to start.
struct Start {
  std::int64_t from_ms = 0;  // the show time the show starts at
  bool controls = false;     // the viewer steers it (pause, seek, step, speed)
};

// Plays the show from start-up to shutdown on the platform's display. Returns "" once it
// has ended (the farewell is the caller's), or, without playing, the one line that says
// why the start cannot be played, for the caller to print as a refusal of its command
// line: a start past the end of the show, controls on a display that cannot take them.
// Ends the program itself as the show does: status 1 when start-up fails, 130 when the
// viewer closes the display.
std::string play(const Start& start);

}  // namespace player
