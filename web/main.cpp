// The page's program, in both its builds: the show under the viewer's control, from the
// show time the page gives as its one argument, in milliseconds (none: the start). The
// page is its one caller (web/page.js) and asks nothing else of it, so it reads no
// options: the option parser, the help and the answers meant for a shell stay out of
// what every visitor downloads.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "ORBIFLUX/orbiflux.h"
#include "cli/options.h"
#include "player/play.h"

int main(int argc, char** argv) {
  std::int64_t from_ms = 0;
  if (argc > 1) {
    const std::optional<std::int64_t> ms =
        argc == 2 ? cli::whole_number(argv[1], 0, std::numeric_limits<std::int64_t>::max()) : std::nullopt;
    if (!ms) {
      // Nothing of what was given is echoed: the page alone starts the program.
      std::fputs("orbiflux: the page's program takes one argument, the show time to start at in whole milliseconds\n",
                 stderr);
      return 2;
    }
    from_ms = *ms;
  }
  // The page gives no moment past the end (it asks the show's length first), and its
  // display takes the controls; a refusal here is the page's fault, said on its console.
  const std::string refusal = player::play({from_ms, true});
  if (!refusal.empty()) {
    std::fprintf(stderr, "orbiflux: %s\n", refusal.c_str());
    return 2;
  }
  jaahyvaiset();
  return 0;
}
