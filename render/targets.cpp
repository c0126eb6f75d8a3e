/*
 * Resolves the outputs named in the options to targets and refuses combinations that collide. Each
 * result is kept twice, under its option for the caller and in one list for the comparisons. The
 * first error stops the later examinations, so its message is the one returned.
 */
#include "render/targets.h"

#include <algorithm>
#include <filesystem>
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
    // The chapter list is not in all, so clash never compares it; the test here is on the resolved
    // kind, not the name.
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

std::vector<std::string> Targets::folders() const {
  std::vector<std::string> all;
  for (const std::optional<OutputTarget>& t : {trace, png, video, frames}) {
    if (!t || (t->kind != OutputTarget::Kind::file && t->kind != OutputTarget::Kind::folder)) continue;
    // Outputs /a/x.png and /a/y.mp4 both give /a, which is added once.
    const std::string folder = std::filesystem::path(t->path).parent_path().string();
    if (std::find(all.begin(), all.end(), folder) == all.end()) all.push_back(folder);
  }
  return all;
}

}  // namespace tools
