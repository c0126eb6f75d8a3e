// The show started at a moment of its own (orbiflux --from), played unseen through SDL's
// offscreen driver: it plays on from there to its usual end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

#ifdef ORBIFLUX_SHOW

namespace {

using testing_support::Child;
using testing_support::Launch;
using testing_support::Result;

TEST(PlayerShow, FromAMomentItPlaysOnToTheFarewell) {
  // Late in the credits, their last wait, and the very end (the show is 87,964 ms long).
  const std::vector<std::string> starts{"86000", "87700", "87964"};
  // Side by side: each takes what is left of the show.
  std::vector<std::unique_ptr<Child>> children;
  for (const std::string& from : starts) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW, "--from", from};
    launch.env = {{"SDL_VIDEODRIVER", "offscreen"}, {"ASAN_OPTIONS", testing_support::asan_without_leak_check()}};
    children.push_back(std::make_unique<Child>(launch));
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Result r = children[i]->finish();
    EXPECT_TRUE(r.exited && r.status == 0) << "--from " << starts[i] << ": " << r.describe();
    EXPECT_EQ(r.out, "Shit olipa lyhyt;-)") << "--from " << starts[i];
    EXPECT_EQ(r.err, "") << "--from " << starts[i];
  }
}

}  // namespace

#endif
