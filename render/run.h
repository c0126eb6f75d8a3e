#pragma once
#include "render/render_options.h"
#include "render/report.h"
#include "render/targets.h"

namespace tools {

// Plays the show on the virtual clock and writes every output the options ask for into
// its target: each is opened before the show starts, written as the show reaches it,
// and put under its name only once all are complete. Whatever ends the run early
// removes every output it had begun.
Outcome run(const Options& o, const Targets& targets);

}  // namespace tools
