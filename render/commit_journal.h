#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/output_target.h"

namespace tools {

// What a journal records of one output before its commit renames anything: enough for a
// later run to finish the commit, or to take it back, if this one is killed in it.
struct JournalEntry {
  bool folder = false;
  std::string path{};   // its name
  std::string ready{};  // its finished temporary, beside it; after an exchange, what was at path
  std::string aside{};  // a folder's: an empty folder beside it that the old one may be moved into
  FileId id{};          // the finished temporary's identity, wherever it is renamed
  std::optional<FileId> old{};  // what path held, if anything
};

// The journals of one commit: in each folder its outputs go into, a small hidden file
// (.orbiflux-render.journal-XXXXXX) naming those outputs, written and synced before the
// first rename and removed after the last step. A run killed in between leaves it for
// the next run in that folder, which finishes the commit or takes it back, as the
// journal says, for every output it names. While a commit is under way its run holds
// each journal (flock), so that no other run takes it for a dead run's.
class CommitJournal {
 public:
  CommitJournal() = default;
  // A journal not ended stays where it is, for the next run.
  ~CommitJournal() { close_all(); }
  CommitJournal(const CommitJournal&) = delete;
  CommitJournal& operator=(const CommitJournal&) = delete;

  // Writes and syncs the journals of these outputs, each in its own folder. On failure
  // nothing is left of them, and error() says why.
  bool begin(const std::vector<JournalEntry>& entries);
  // The commit is to be taken back: every journal says so, synced, before anything is.
  void turn_back();
  // Every rename made so far is synced, before anything that was set aside is removed.
  void sync_folders();
  // The commit is settled: the journals go.
  void end();
  const std::string& error() const { return error_; }

  // What a run killed in its commit left in folder: calls settle for each of its journals
  // there, with the journal, whether it is to be taken back and the outputs it names.
  // settle ends the journal once the outputs are settled. A journal that a live run
  // holds, one that someone else owns and a file that only has a journal's name are
  // left alone.
  using Settle = std::function<void(CommitJournal& journal, bool back, const std::vector<JournalEntry>& entries)>;
  static void settle_left(const std::string& folder, const Settle& settle);
  // The names, without the folder, of every temporary and set-aside folder that a
  // journal in folder names: a commit's, under way or left by a killed run, until it is
  // settled. What they hold is the journal's to settle, never a stale temporary.
  static std::vector<std::string> named_in(const std::string& folder);

 private:
  struct File {
    std::string folder;
    int folder_fd = -1;  // for syncing the folder
    std::string path;
    int fd = -1;
  };
  void close_all();

  std::vector<File> files_;
  std::string error_;
};

}  // namespace tools
