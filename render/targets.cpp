/*
 * Turns the output names in the options into examined targets, stopping at the first failure:
 * error is cleared once, and each later step runs only while it is still empty. Targets named by
 * the options are also copied into one list, which clash() gets last.
 */
#include "targets.h"

#include <vector>

namespace tools {

std::optional<Targets> examine(const Options& o, std::string& error) {
  Targets targets;
  std::vector<OutputTarget> all;
  const auto file = [&](const char* option, const std::string& name, std::optional<OutputTarget>& target) {
    if (name.empty() || !error.empty()) return;
    target = examine_file(option, name, error);
    if (target) all.push_back(*target);
  };
  error.clear();
  file("--trace", o.trace, targets.trace);
  file("--png", o.png, targets.png);
  file("--video", o.video, targets.video);
  if (!o.frames.empty() && error.empty()) {
    targets.frames = examine_folder("--frames", o.frames, error);
    if (targets.frames) all.push_back(*targets.frames);
  }
  if (o.chapters && error.empty()) {
    targets.chapters = examine_file("--chapters", "-", error);
    // The chapter list is not in all, so it is compared here, by kind rather than by name.
    for (const OutputTarget& t : all) {
      if (t.kind == OutputTarget::Kind::standard_output && error.empty()) {
        error = "only one output can go to standard output: " + t.option + " " + t.name + " and --chapters both do";
      }
    }
  }
  if (error.empty()) error = clash(all);
  if (!error.empty()) return std::nullopt;
  return targets;
}

}  // namespace tools
