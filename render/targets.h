#pragma once
#include <optional>
#include <string>
#include <vector>

#include "render/output_target.h"
#include "render/render_options.h"

namespace tools {

// Where each output of a run goes, examined before anything is opened.
struct Targets {
  std::optional<OutputTarget> trace;
  std::optional<OutputTarget> png;
  std::optional<OutputTarget> video;
  std::optional<OutputTarget> frames;
  std::optional<OutputTarget> chapters;  // standard output

  // The folders that the file and folder outputs are made in, each once.
  std::vector<std::string> folders() const;
};

// Examines every output the options name and refuses any two that would meet: the same
// file under two options, a file inside the folder that --frames replaces, or another
// output on standard output beside the chapter list, by any name. On failure
// returns nullopt with error set to the message.
std::optional<Targets> examine(const Options& o, std::string& error);

}  // namespace tools
