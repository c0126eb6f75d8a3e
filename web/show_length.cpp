// What the page asks the program before it starts the show at a moment of a link: the
// show's length, so that a link past the end starts at the end, as a video does.
#include <emscripten.h>

#include "showtime/show_map.h"

extern "C" EMSCRIPTEN_KEEPALIVE double orbiflux_show_length_ms() {
  return static_cast<double>(showtime::ShowMap::of_show().length_ms());
}
