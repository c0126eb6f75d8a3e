#pragma once
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "render/crash_cleanup.h"
#include "common/fd_writer.h"
#include "render/output.h"
#include "render/output_target.h"
#include "common/temp_beside.h"

namespace tools {

// A folder of files that appears under its name only when it is complete, the way
// OutputFile does for one file: the files are written into a temporary folder beside it,
// which commit() renames into place. Every folder it makes holds a small marker file, so
// that only a folder this tool made is ever replaced: a folder already there must be
// empty, or hold the marker and nothing but files that ours accepts. commit() replaces
// it whole, so no stale file from a longer run survives; until then, and if the run
// fails, the old folder stays as it was, and whatever the run made is removed.
// The temporary folder is locked while it is built (temp_beside.h).
class OutputFolder final : public Output {
 public:
  using NameCheck = std::function<bool(const std::string& name)>;
  using Write = std::function<bool(FdWriter& out, std::string& error)>;

  // The marker's name: hidden, so that a listing of the frames shows only frames.
  static constexpr const char* kMarker = ".orbiflux-frames";
  // The tag of its temporary folder's name, ".NAME.fr.tmp-XXXXXXXX" (temp_beside.h).
  static constexpr const char* kTempTag = "fr.tmp";
  // The tag of the folder made beside it for the old folder, where names cannot be
  // exchanged.
  static constexpr const char* kAsideTag = "old";

  OutputFolder() = default;
  ~OutputFolder() override;

  // Checks the folder and creates the temporary one; a write gives up once *stop is set.
  // On failure returns false and error() says why.
  bool open(const OutputTarget& target, const NameCheck& ours, const volatile std::sig_atomic_t* stop);
  // Writes one file, name without a folder, by calling write; write returns false (and
  // sets error, unless a write failed) when it fails. The file is synced and closed.
  bool add(const std::string& name, const Write& write);
  // Takes up a folder that a run killed in its commit left as its journal says, in place
  // or still at its temporary name; false, and what it had set aside removed, when neither
  // (another output has replaced it since, or its name changed after that run).
  bool resume(const JournalEntry& entry, const NameCheck& ours);

  bool finish() override;
  bool prepare_commit(std::vector<JournalEntry>& entries) override;
  void journaled() override;
  bool commit() override;
  void undo() override;
  void settle() override;
  void discard() override;
  const std::string& error() const override { return error_; }
  const std::string& warning() const override { return warning_; }

 private:
  // How commit() put the folder in place.
  enum class Moved {
    no,         // not committed
    new_name,   // nothing was there
    exchanged,  // the old folder has the temporary folder's name
    aside,      // the old folder was moved into aside_ (no exchange on this system)
    replaced,   // an empty folder was replaced
  };

  bool fail(const std::string& what, int err);
  // Why the folder at path may not be replaced, or "" when it may.
  std::string not_ours(const std::string& path) const;
  bool move_aside();
  bool move_files_aside();
  // Moves the marker and the files ours accepts from one folder into another; false with
  // errno set at the first that cannot be moved.
  bool move_files(const std::string& from, const std::string& to) const;
  bool make_aside();  // aside_ made and locked; false with errno set
  std::string set_aside() const;  // where in aside_ the old folder goes

  OutputTarget target_;
  NameCheck ours_;
  const volatile std::sig_atomic_t* stop_ = nullptr;
  std::string temp_;
  int folder_fd_ = -1;  // the temporary folder, wherever it is renamed
  FileId id_;           // and its identity
  std::vector<std::string> written_;
  Moved moved_ = Moved::no;
  std::string aside_;  // a folder beside it for the old one, where names cannot be exchanged
  std::string old_;    // where the replaced folder is until settle()
  CrashGuard crash_guard_;  // the temporary folder, which a crash removes
  CrashGuard aside_guard_;  // aside_, until the journal names it
  HeldLock old_lock_;       // what was at the name, once the commit began
  HeldLock aside_lock_;     // aside_, made by this run: no other run's clean-up takes it
  std::string error_;
  std::string warning_;
};

}  // namespace tools
