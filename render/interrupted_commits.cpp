/*
 * Gathers the distinct parent folders of this run's file and folder outputs, then has
 * CommitJournal call back for each journal left in them. The callback rebuilds output objects from
 * the journal's entries, passes them to resume_commit with the journal and its direction, and
 * words the result as a note for the caller.
 */
#include "render/interrupted_commits.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "render/commit_journal.h"
#include "render/frame_name.h"
#include "render/output.h"
#include "render/output_file.h"
#include "render/output_folder.h"

namespace tools {
namespace {

// The outputs a journal names, taken up as the killed run left them: those that are
// neither in place nor ready (another output has replaced them since) are cleared away
// as they are taken up, and left out.
std::vector<std::unique_ptr<Output>> take_up(const std::vector<JournalEntry>& entries) {
  std::vector<std::unique_ptr<Output>> outputs;
  for (const JournalEntry& entry : entries) {
    if (entry.folder) {
      auto folder = std::make_unique<OutputFolder>();
      if (folder->resume(entry, is_frame_name)) outputs.push_back(std::move(folder));
    } else {
      auto file = std::make_unique<OutputFile>();
      if (file->resume(entry)) outputs.push_back(std::move(file));
    }
  }
  return outputs;
}

std::string listed(const std::vector<JournalEntry>& entries) {
  std::string names;
  for (const JournalEntry& entry : entries) names += (names.empty() ? "" : ", ") + entry.path;
  return names;
}

}  // namespace

std::vector<std::string> settle_interrupted_commits(const Targets& targets) {
  std::vector<std::string> folders;
  for (const std::optional<OutputTarget>* target : {&targets.frames, &targets.video, &targets.png, &targets.trace}) {
    if (!*target) continue;
    const OutputTarget& t = **target;
    if (t.kind != OutputTarget::Kind::file && t.kind != OutputTarget::Kind::folder) continue;
    const std::string folder = std::filesystem::path(t.path).parent_path().string();
    // Outputs that share a folder, such as a/x.mp4 and a/y.png, add it once, so it is searched
    // once.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::vector<std::string> notes;
  for (const std::string& folder : folders) {
    CommitJournal::settle_left(folder, [&](CommitJournal& journal, bool back, const std::vector<JournalEntry>& entries) {
      // Owns the objects that the plain pointers in all refer to, so it has to outlive the
      // resume_commit call.
      const std::vector<std::unique_ptr<Output>> outputs = take_up(entries);
      std::vector<Output*> all;
      all.reserve(outputs.size());
      for (const std::unique_ptr<Output>& output : outputs) all.push_back(output.get());
      const std::string error = resume_commit(all, journal, back);
      // A journal that names no outputs still goes through resume_commit, but leaves nothing to
      // report.
      if (entries.empty()) return;
      std::string note = "a run killed while it put its outputs in place had left them half done; ";
      // New outputs are announced only if the journal said to go on and resume_commit gave no
      // error.
      if (!back && error.empty()) {
        note += "they are its new ones now: ";
      } else {
        if (!error.empty()) note.append(error).append("; ");
        note += "they hold what they held before it again: ";
      }
      // Lists every entry of the journal, including those that take_up left out.
      notes.push_back(note + listed(entries));
    });
  }
  return notes;
}

}  // namespace tools
