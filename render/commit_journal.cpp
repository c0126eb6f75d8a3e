#include "render/commit_journal.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fd_writer.h"
#include "common/temp_beside.h"
#include "common/unnamed_file.h"
#include "render/write_failure.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A journal is named as a temporary of the tool's own would be, ".orbiflux-render.journal-"
// and a unique ending, so that a listing hides it and no output's name can be one.
constexpr std::string_view kOwner = "orbiflux-render";
constexpr std::string_view kTag = "journal";
std::string journal_prefix() { return "." + std::string(kOwner) + "." + std::string(kTag); }

constexpr std::string_view kHeader = "orbiflux-render commit journal\n";
// What to do with the commit: the two words are as long, so that turning back writes the
// one over the other in place.
constexpr std::string_view kFinish = "finish\n";
constexpr std::string_view kRevert = "revert\n";
static_assert(kFinish.size() == kRevert.size());
// The last line: a journal without it was cut short, before any rename.
constexpr std::string_view kEnd = "end\n";
// Far more than any journal holds; a larger file is not one of ours.
constexpr std::size_t kMaxJournalBytes = std::size_t{1} << 20;

std::string id_text(const FileId& id) { return std::to_string(id.device) + ":" + std::to_string(id.inode); }

// A name in the journal's folder as its length and its bytes, so that any byte may be in it.
std::string name_text(const std::string& path) {
  const std::string name = path.empty() ? std::string() : fs::path(path).filename().string();
  return std::to_string(name.size()) + ":" + name;
}

std::string entry_line(const JournalEntry& e) {
  return std::string(e.folder ? "folder " : "file ") + id_text(e.id) + " " + (e.old ? id_text(*e.old) : "-") + " " +
         name_text(e.path) + " " + name_text(e.ready) + " " + name_text(e.aside) + "\n";
}

// Reads a journal's text from the front.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}
  bool at_end() const { return rest_.empty(); }
  bool literal(std::string_view s) {
    if (!rest_.starts_with(s)) return false;
    rest_.remove_prefix(s.size());
    return true;
  }
  template <typename Number>
  bool number(Number& n) {
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), n);
    if (ec != std::errc()) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return true;
  }
  bool id(FileId& id) {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (!number(device) || !literal(":") || !number(inode)) return false;
    id = {static_cast<dev_t>(device), static_cast<ino_t>(inode)};
    return true;
  }
  // A name in the folder: nothing that leads out of it.
  bool name(std::string& name) {
    std::size_t size = 0;
    if (!number(size) || !literal(":") || rest_.size() < size) return false;
    name = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return name.find('/') == std::string::npos && name != "." && name != "..";
  }

 private:
  std::string_view rest_;
};

struct Parsed {
  bool journal = false;  // it starts as a journal does: anything else is not the tool's to settle
  bool back = false;
  bool complete = false;
  std::vector<JournalEntry> entries;
};

// What a journal in folder says, as far as it can be read.
Parsed parse(std::string_view text, const fs::path& folder) {
  Parsed parsed;
  Reader in(text);
  parsed.journal = in.literal(kHeader);
  if (!parsed.journal) return parsed;
  parsed.back = in.literal(kRevert);
  if (!parsed.back && !in.literal(kFinish)) return parsed;
  while (!in.at_end()) {
    if (in.literal(kEnd)) {
      parsed.complete = in.at_end();
      break;
    }
    JournalEntry e;
    e.folder = in.literal("folder ");
    if (!e.folder && !in.literal("file ")) break;
    FileId old;
    std::string path;
    std::string ready;
    std::string aside;
    if (!in.id(e.id) || !in.literal(" ")) break;
    if (in.id(old)) {
      e.old = old;
    } else if (!in.literal("-")) {
      break;
    }
    if (!in.literal(" ") || !in.name(path) || path.empty() || !in.literal(" ") || !in.name(ready) || ready.empty() ||
        !in.literal(" ") || !in.name(aside) || !in.literal("\n")) {
      break;
    }
    e.path = (folder / path).string();
    e.ready = (folder / ready).string();
    if (!aside.empty()) e.aside = (folder / aside).string();
    parsed.entries.push_back(std::move(e));
  }
  return parsed;
}

// The names of the journals in folder.
std::vector<std::string> journal_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(journal_prefix())) names.push_back(std::move(name));
  }
  return names;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while (text.size() <= kMaxJournalBytes && ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

bool CommitJournal::begin(const std::vector<JournalEntry>& entries) {
  std::map<std::string, std::string> texts;  // each folder's journal
  for (const JournalEntry& e : entries) {
    std::string& text = texts[fs::path(e.path).parent_path().string()];
    if (text.empty()) text.append(kHeader).append(kFinish);
    text += entry_line(e);
  }
  for (auto& [folder, text] : texts) {
    text += kEnd;
    File& file = files_.emplace_back();
    file.folder = folder;
    // Held from before its first byte until it is removed: a run that can hold it, and
    // finds it written, knows its run has died. Only its owner can open it to hold it. A
    // file system without flock holds nothing, and no run settles a journal there.
    // Written whole before it is named, where the system has unnamed files, so that a run
    // killed while it writes one leaves none; elsewhere it is written under its name.
    bool written = false;
    file.fd = open_unnamed(folder);
    if (file.fd >= 0) {
      written = write_fully(file.fd, text.data(), text.size(), nullptr) && fsync(file.fd) == 0 &&
                !(file.path = link_beside(file.fd, fs::path(folder) / kOwner, kTag)).empty();
    } else if (unnamed_unsupported(errno)) {
      file.path = create_file_beside(fs::path(folder) / kOwner, kTag, file.fd);
      if (!file.path.empty()) {
        while (flock(file.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        written = write_fully(file.fd, text.data(), text.size(), nullptr) && fsync(file.fd) == 0;
      }
    }
    // The folder is synced so that the journal's name is on disk before any rename. One
    // that may be written but not read cannot be, nor listed by any run.
    file.folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!written || (file.folder_fd >= 0 && fsync(file.folder_fd) != 0)) {
      const int err = errno;
      end();
      error_ = cannot_write("the commit journal in " + folder, "", err);
      return false;
    }
  }
  return true;
}

void CommitJournal::turn_back() {
  for (const File& file : files_) {
    if (pwrite(file.fd, kRevert.data(), kRevert.size(), static_cast<off_t>(kHeader.size())) ==
        static_cast<ssize_t>(kRevert.size())) {
      fdatasync(file.fd);
    }
  }
}

void CommitJournal::sync_folders() {
  for (const File& file : files_) {
    if (file.folder_fd >= 0) fsync(file.folder_fd);
  }
}

void CommitJournal::end() {
  for (const File& file : files_) {
    if (!file.path.empty()) unlink(file.path.c_str());
  }
  close_all();
}

void CommitJournal::close_all() {
  for (const File& file : files_) {
    if (file.fd >= 0) ::close(file.fd);
    if (file.folder_fd >= 0) ::close(file.folder_fd);
  }
  files_.clear();
}

std::vector<std::string> CommitJournal::named_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : journal_names(folder)) {
    const int fd = ::open((fs::path(folder) / name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    for (const JournalEntry& e : parse(read_all(fd), folder).entries) {
      names.push_back(fs::path(e.ready).filename().string());
      if (!e.aside.empty()) names.push_back(fs::path(e.aside).filename().string());
    }
    ::close(fd);
  }
  return names;
}

void CommitJournal::settle_left(const std::string& folder, const Settle& settle) {
  for (const std::string& name : journal_names(folder)) {
    CommitJournal journal;
    File& file = journal.files_.emplace_back();
    file.folder = folder;
    file.path = (fs::path(folder) / name).string();
    file.fd = ::open(file.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    // Held by its run while that lives; held here, no other run settles it at once. One
    // removed meanwhile was ended by its run.
    if (flock(file.fd, LOCK_EX | LOCK_NB) != 0 || fstat(file.fd, &st) != 0 || st.st_nlink == 0) continue;
    const std::string text = read_all(file.fd);
    const Parsed parsed = parse(text, folder);
    if (!parsed.journal) {
      // Where a journal is written under its name, a run killed before its first line was
      // whole leaves one of the tool's names without it; no rename came before it.
      if (kHeader.starts_with(text) && is_temp_name(name, kTag)) unlink(file.path.c_str());
      continue;
    }
    file.folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // One cut short was being written when its run was killed, before any rename: all its
    // outputs are still at their temporary names, and go.
    settle(journal, parsed.back || !parsed.complete, parsed.entries);
  }
}

}  // namespace tools
