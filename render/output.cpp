#include "output.h"

namespace tools {
namespace {

CommitStepHook g_step_hook = nullptr;

void step_done() {
  static int steps = 0;
  ++steps;
  if (g_step_hook != nullptr) g_step_hook(steps);
}

}  // namespace

void on_commit_step(CommitStepHook hook) { g_step_hook = hook; }

std::string finish_all(const std::vector<Output*>& outputs) {
  for (Output* output : outputs) {
    if (!output->finish()) return output->error();
  }
  return {};
}

std::string commit_all(const std::vector<Output*>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->commit()) {
      for (std::size_t k = i; k-- > 0;) {
        outputs[k]->undo();
        step_done();
      }
      return outputs[i]->error();
    }
    step_done();
  }
  for (Output* output : outputs) {
    output->settle();
    step_done();
  }
  return {};
}

}  // namespace tools
