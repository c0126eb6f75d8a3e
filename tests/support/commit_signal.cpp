// Linked into the tests' build of the render tool only (orbiflux-render-steps): where
// ORBIFLUX_COMMIT_SIGNALS holds a list such as "2:19,4:9", the tool sends itself signal
// 19 (SIGSTOP) right after step 2 of its commit and signal 9 (SIGKILL) after step 4, so
// that a test can act in the middle of a commit, or see what one killed there leaves.
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/output.h"

namespace {

std::vector<std::pair<int, int>> g_signals;  // the step, the signal

void at_step(int step) {
  for (const auto& [at, signal] : g_signals) {
    if (at == step) std::raise(signal);
  }
}

// Read before main, so that the tool's own main is the one that ships.
const bool g_installed = [] {
  const char* list = std::getenv("ORBIFLUX_COMMIT_SIGNALS");
  if (list == nullptr) return false;
  std::istringstream in(list);
  int step = 0;
  int signal = 0;
  char colon = 0;
  while (in >> step >> colon >> signal && colon == ':') {
    g_signals.emplace_back(step, signal);
    in >> colon;  // the comma
  }
  tools::on_commit_step(at_step);
  return true;
}();

}  // namespace
