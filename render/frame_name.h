#pragma once
#include <cstdint>
#include <string>

namespace tools {

// The names of the files of a --frames folder: the show time a screen came on view, in
// milliseconds, as digits digits at least (leading zeros), then ".png", so that a
// listing sorts them by time.
std::string frame_name(std::int64_t at_ms, int digits);

// The digits every frame name of a run needs: six, or more for a run whose times reach
// further (its last time, last_ms).
int frame_name_digits(std::int64_t last_ms);

// Whether name is a frame's name, as a folder the tool made holds them.
bool is_frame_name(const std::string& name);

}  // namespace tools
