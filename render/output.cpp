/*
 * Runs each phase in order, stopping at the first failure.
 */
#include "output.h"

namespace tools {

std::string finish_all(const std::vector<Output*>& outputs) {
  for (Output* output : outputs) {
    if (!output->finish()) return output->error();
  }
  return {};
}

std::string commit_all(const std::vector<Output*>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->commit()) {
      // Output i left its name as it was, so undo runs from i - 1 down to 0.
      for (std::size_t k = i; k-- > 0;) outputs[k]->undo();
      return outputs[i]->error();
    }
  }
  // Settling drops what undo needs, so it comes last.
  for (Output* output : outputs) output->settle();
  return {};
}

}  // namespace tools
