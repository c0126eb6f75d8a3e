#pragma once
#include <string>
#include <vector>

#include "render/targets.h"

namespace tools {

// Settles what runs killed in the middle of their commits left in the folders that this
// run's outputs go into: each such commit's outputs there are all put in place or all
// taken back, as its journal says, and nothing it set aside is left beside them. Returns
// a line for each commit settled, that says what became of its outputs.
std::vector<std::string> settle_interrupted_commits(const Targets& targets);

}  // namespace tools
