#pragma once
// orbiflux-render run as a user runs it, for the test programs built with ORBIFLUX_RENDER,
// the path of the tool they test.
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

// The tool run with these arguments, to its end (or the hang guard).
inline Result run_tool(const std::vector<std::string>& args) {
  Launch launch;
  launch.argv = {ORBIFLUX_RENDER};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return run(launch);
}

}  // namespace testing_support
