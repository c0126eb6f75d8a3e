#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tools {

// A folder of files that appears under its name only when it is complete, the way
// OutputFile does for one file: the files are written into a temporary folder beside it,
// which commit() renames into place. A folder already there may be empty or hold only
// files an earlier run made (names that keep_name accepts): commit() replaces it whole,
// so no stale file from a longer run survives. If commit() is never reached, or fails,
// the temporary folder is removed and the old folder stays as it was.
class OutputFolder {
 public:
  using NameCheck = std::function<bool(const std::string& name)>;

  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Checks the folder and creates the temporary one. On failure returns false and
  // error() says why.
  bool open(const std::string& path, const NameCheck& ours);
  // Writes one file, name without a folder, by calling write with an open stream.
  // write returns false (and sets error) when it fails.
  bool add(const std::string& name, const std::function<bool(std::FILE*, std::string& error)>& write);
  // Renames the finished folder into place. On failure returns false and error() says why.
  bool commit();
  // Removes the temporary folder and what is in it.
  void discard();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what, int err);

  std::string path_;
  NameCheck ours_;
  std::string temp_;
  std::vector<std::string> written_;
  std::string error_;
};

}  // namespace tools
