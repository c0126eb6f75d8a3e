/*
 * Turns the name given for an output into a resolved target, or into a message that says why it
 * cannot be one. examine_file and examine_folder look at the name with lstat and then stat; a free
 * name goes on to new_entry and an existing file or folder to existing_entry, which fill in the
 * real path and the identities. clash then takes the finished targets and compares them in pairs,
 * by identity as well as by path, so it needs targets that were examined first. A refusal travels
 * as nullopt with the text in the caller's error string, and nothing is kept between calls.
 */
#include "render/output_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "render/write_failure.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A failed examination: the message names the output, then says why (with the system's
// reason for err, unless it is 0).
std::optional<OutputTarget> refuse(const OutputTarget& t, const std::string& why, std::string& error, int err = 0) {
  error = cannot_write(t.name, why, err);
  return std::nullopt;
}

// Where a link that leads nowhere points, for the message.
std::string link_text(const std::string& name) {
  // The error_code form does not throw for a failed read, so a link that vanished since stat still
  // gives a message.
  std::error_code ec;
  const fs::path to = fs::read_symlink(name, ec);
  return ec ? std::string("a file that does not exist") : to.string() + ", which does not exist";
}

// Why stat found nothing where lstat found a name.
std::string unreachable(const std::string& name, int err) {
  // lstat has already found the name, so ENOENT here means a link whose target is missing. Other
  // errors, such as a loop of links, get the system's text.
  if (err == ENOENT) return "it is a symbolic link to " + link_text(name) + "; remove the link or create its target";
  return std::strerror(err);
}

// A name for a new entry: its folder must exist; it goes in that folder's real path.
std::optional<OutputTarget> new_entry(OutputTarget t, const fs::path& name, std::string& error) {
  fs::path folder = name.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  // canonical fails on a folder that does not exist, so a missing folder is refused here and not
  // when the output is first written.
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return refuse(t, folder.string() + ": " + ec.message(), error);
  struct stat st {};
  if (stat(real.c_str(), &st) != 0) {
    // Saved first, because building the strings for the message may change errno.
    const int err = errno;
    return refuse(t, folder.string(), error, err);
  }
  if (!S_ISDIR(st.st_mode)) return refuse(t, folder.string() + " is not a folder", error);
  t.parent = id_of(st);
  // Just the folder is resolved, since the last part does not exist yet: with link pointing to
  // /data, link/a.png becomes /data/a.png. t.id stays unset, which marks the name as free.
  t.path = (real / name.filename()).string();
  return t;
}

// An existing file or folder: its real path, and the folder that holds it.
std::optional<OutputTarget> existing_entry(OutputTarget t, const struct stat& st, std::string& error) {
  std::error_code ec;
  // The last link is followed too, so a later rename replaces the file it leads to and the link
  // itself stays.
  const fs::path real = fs::canonical(t.name, ec);
  if (ec) return refuse(t, ec.message(), error);
  struct stat up {};
  if (stat(real.parent_path().c_str(), &up) != 0) return refuse(t, "", error, errno);
  t.path = real.string();
  t.id = id_of(st);
  t.parent = id_of(up);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  t.mode = st.st_mode & 07777;
  t.owner = st.st_uid;
  t.group = st.st_gid;
  return t;
}

}  // namespace

std::optional<FileId> id_of_descriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return id_of(st);
}

std::optional<FileId> id_at(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return id_of(st);
}

std::optional<OutputTarget> examine_file(const std::string& option, const std::string& name, std::string& error) {
  OutputTarget t;
  t.option = option;
  t.name = name;
  const std::optional<FileId> standard_output = id_of_descriptor(STDOUT_FILENO);
  if (name == "-") {
    if (!standard_output) {
      error = cannot_write(name, "it is closed; open it on a file or a pipe");
      return std::nullopt;
    }
    t.kind = OutputTarget::Kind::standard_output;
    t.id = standard_output;
    return t;
  }
  const fs::path path(name);
  struct stat link {};
  // lstat comes first because stat reports ENOENT both for a free name and for a link that leads
  // nowhere, and these two need different answers.
  if (lstat(name.c_str(), &link) != 0) {
    if (errno != ENOENT) return refuse(t, "", error, errno);
    const std::string base = path.filename().string();
    if (base.empty() || base == "." || base == "..") return refuse(t, "it names a folder, not a file", error);
    return new_entry(t, path, error);
  }
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return refuse(t, unreachable(name, errno), error);
  if (S_ISDIR(st.st_mode)) return refuse(t, "it is a folder", error);
  t.id = id_of(st);
  t.character_device = S_ISCHR(st.st_mode);
  // A name for what standard output already is (/dev/stdout, the file it was sent to)
  // is written through it: reopened, a file opened for appending would be cut short.
  if (!t.character_device && standard_output == t.id) {
    t.kind = OutputTarget::Kind::standard_output;
    return t;
  }
  if (!S_ISREG(st.st_mode)) {
    // A device or a FIFO is written as it stands: a rename would replace the node.
    t.kind = OutputTarget::Kind::in_place;
    t.path = name;
    return t;
  }
  // A rename over the file needs write permission on its folder, not on the file, so a read-only
  // file has to be refused here.
  if (access(name.c_str(), W_OK) != 0) return refuse(t, "", error, errno);
  return existing_entry(t, st, error);
}

std::optional<OutputTarget> examine_folder(const std::string& option, const std::string& name, std::string& error) {
  OutputTarget t;
  t.option = option;
  t.name = name;
  t.kind = OutputTarget::Kind::folder;
  // With its slash, "frames/" would have an empty last part and be refused below. A name made up
  // of slashes ends as "/".
  std::string trimmed = name;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path path(trimmed);
  const std::string base = path.filename().string();
  if (trimmed == "/" || base.empty() || base == "." || base == "..") {
    return refuse(t, "name a folder of its own, not '.', '..' or '/': it is replaced whole", error);
  }
  struct stat link {};
  if (lstat(trimmed.c_str(), &link) != 0) {
    if (errno != ENOENT) return refuse(t, "", error, errno);
    return new_entry(t, path, error);
  }
  struct stat st {};
  if (stat(trimmed.c_str(), &st) != 0) return refuse(t, unreachable(trimmed, errno), error);
  if (!S_ISDIR(st.st_mode)) return refuse(t, "it is a file, not a folder", error);
  struct stat here {};
  if (stat(".", &here) == 0 && id_of(here) == id_of(st)) {
    return refuse(t, "it is the current folder, which would be replaced whole; name a folder inside it", error);
  }
  // existing_entry resolves t.name, so it gets the trimmed form; the name as given is put back for
  // later messages.
  t.name = trimmed;
  std::optional<OutputTarget> found = existing_entry(t, st, error);
  if (found) found->name = name;
  // The check on the spelling above does not catch a link that leads to the root, but its resolved
  // path does.
  if (found && found->path == "/") return refuse(t, "it is the root folder", error);
  return found;
}

std::string clash(const std::vector<OutputTarget>& targets) {
  using Kind = OutputTarget::Kind;
  const auto shown = [](const OutputTarget& t) { return t.option + " " + t.name; };
  // Whether a is written inside the folder b, which is replaced whole.
  const auto inside = [](const OutputTarget& a, const OutputTarget& b) {
    if (b.kind != Kind::folder || (a.kind != Kind::file && a.kind != Kind::folder)) return false;
    // With --frames out and --png out/a.png, the parent of the second is the identity of the
    // first.
    if (a.parent && b.id && *a.parent == *b.id) return true;
    return fs::path(a.path).parent_path() == fs::path(b.path);
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (std::size_t j = i + 1; j < targets.size(); ++j) {
      const OutputTarget& a = targets[i];
      const OutputTarget& b = targets[j];
      // Tested before the identities, which are also equal for two such targets and would give the
      // less exact message.
      if (a.kind == Kind::standard_output && b.kind == Kind::standard_output) {
        return "only one output can go to standard output: " + shown(a) + " and " + shown(b) + " both do";
      }
      const bool same_id = a.id && b.id && *a.id == *b.id;
      // Two new files have no identity yet, so an equal path is what shows that they are the same.
      const bool same_path = !a.path.empty() && a.path == b.path && a.kind != Kind::in_place;
      if ((same_id || same_path) && !(a.character_device && b.character_device)) {
        return shown(a) + " and " + shown(b) + " are the same file; give each output a name of its own";
      }
      // Being inside is one-sided, so each pair is tried both ways round.
      for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        if (inside(*x, *y)) {
          return shown(*x) + " is inside the folder that " + shown(*y) + " replaces; put it elsewhere";
        }
      }
    }
  }
  return {};
}

}  // namespace tools
