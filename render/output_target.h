#pragma once
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tools {

// A file's identity: its device and inode, the same under every name it has.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of what path names, the last link not followed, or of what fd is open
// on; nullopt if nothing.
std::optional<FileId> id_at(const std::string& path);
std::optional<FileId> id_of_descriptor(int fd);

// Where an output named on the command line goes, found by looking only: nothing is
// opened or created, so every output can be checked, against the others too, before
// any of them is.
struct OutputTarget {
  enum class Kind {
    standard_output,  // "-", or a name for the file standard output already writes to
    in_place,         // a device, a FIFO: written as it stands, never replaced
    file,             // a regular file, new or existing: written beside it, then renamed
    folder,           // a folder of files, new or existing: built beside it, then renamed
  };

  std::string option;  // the option that named it, e.g. "--trace"
  std::string name;    // as given
  Kind kind = Kind::file;
  // For a file or a folder, where it goes, symbolic links followed: the temporary one is
  // made beside it and renamed over it. For a device or a FIFO, the name.
  std::string path;
  std::optional<FileId> id;      // what is there now, if anything
  std::optional<FileId> parent;  // the folder a file or folder goes in
  bool character_device = false;
  mode_t mode = 0;  // an existing file's or folder's permission bits
  uid_t owner = 0;  // and its owner and group
  gid_t group = 0;
};

// Examines the name of a file output (--trace, --png, --video). On failure returns
// nullopt with error set to a message that names it.
std::optional<OutputTarget> examine_file(const std::string& option, const std::string& name, std::string& error);
// Examines the name of a folder output (--frames): a new or existing folder of its own,
// not the current folder or one named "." or "..".
std::optional<OutputTarget> examine_folder(const std::string& option, const std::string& name, std::string& error);

// Why these outputs cannot all be written, or "" when they can: two of them are the same
// file (by any name: links and hard links are the same file), or one is inside a folder
// that another replaces whole. Character devices are exempt: a second write to
// /dev/null or a terminal takes nothing from the first.
std::string clash(const std::vector<OutputTarget>& targets);

}  // namespace tools
