// The names of temporaries beside a target, the same on every system; what makes the
// entries is each system's own (temp_beside.cpp, temp_beside_win32.cpp).
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>

#include <unistd.h>

#include "common/longest_name.h"
#include "common/temp_beside.h"

namespace tools {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kCheckChars = 2;
// A shortened NAME ends in "~" and its hash in hexadecimal.
constexpr std::size_t kHashChars = 1 + 16;
// Names tried before giving up, each new one taken already.
constexpr int kAttempts = 100;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = kFnvOffset) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

// The two characters that check a name's parts. A NUL, which no file name holds, ends
// each part, so that no other cut of the same characters into parts checks alike.
std::array<char, kCheckChars> check_of(std::string_view visible, std::string_view tag, std::string_view random) {
  std::uint64_t hash = fnv1a("orbiflux-render temporary");
  for (const std::string_view part : {visible, tag, random}) hash = fnv1a(std::string_view("\0", 1), fnv1a(part, hash));
  return {kAlphabet[hash % kAlphabet.size()], kAlphabet[hash / kAlphabet.size() % kAlphabet.size()]};
}

// What ".", "." TAG "-" and the eight characters leave of the longest name the folder's
// file system takes.
std::size_t room_for_name(const std::filesystem::path& folder, std::string_view tag) {
  const std::size_t longest = longest_name(folder);
  const std::size_t taken = 2 + tag.size() + 1 + kRandomChars + kCheckChars;
  return longest > taken ? longest - taken : 0;
}

// The name as the temporary shows it: whole where it fits, else a prefix and its hash.
std::string visible_part(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  char hash[kHashChars + 1];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a(name)));
  std::size_t keep = room > kHashChars ? room - kHashChars : 0;
  // The cut never splits a UTF-8 character.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + hash;
}

std::string random_chars() {
  thread_local std::mt19937_64 generator{(std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}() ^
                                         static_cast<std::uint64_t>(getpid())};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string chars(kRandomChars, ' ');
  for (char& c : chars) c = kAlphabet[pick(generator)];
  return chars;
}

// Whether a name of tag also reads as one of another tag: ".F.fr.tmp-..." is a frames
// folder's (tag fr.tmp) or a file's (tag tmp, of "F.fr"), and its check characters may
// hold for both. No such name is given, so that each reads one way only.
bool reads_another_way(std::string_view name, std::string_view tag) {
  const std::size_t dash = name.size() - kRandomChars - kCheckChars - 1;
  for (std::size_t dot = name.find('.', 1); dot < dash; dot = name.find('.', dot + 1)) {
    const std::string_view other = name.substr(dot + 1, dash - dot - 1);
    if (other != tag && is_temp_name(name, other)) return true;
  }
  return false;
}

}  // namespace

std::string temp_name_beside(const std::filesystem::path& path, std::string_view tag) {
  const std::filesystem::path folder = path.parent_path();
  const std::string visible = visible_part(path.filename().string(), room_for_name(folder, tag));
  for (;;) {
    const std::string random = random_chars();
    const std::array<char, kCheckChars> check = check_of(visible, tag, random);
    std::string hidden(1, '.');  // built up in steps: g++ 12 misreads "." + a temporary string
    hidden.append(visible).append(".").append(tag).append("-").append(random).append(check.data(), check.size());
    if (!reads_another_way(hidden, tag)) return (folder / hidden).string();
  }
}

bool is_temp_name(std::string_view name, std::string_view tag) {
  const std::size_t tail = 2 + tag.size() + kRandomChars + kCheckChars;
  if (name.size() < 2 + tail || name.front() != '.') return false;
  const std::string_view visible = name.substr(1, name.size() - 1 - tail);
  const std::string_view rest = name.substr(name.size() - tail);
  if (rest.front() != '.' || rest.substr(1, tag.size()) != tag || rest[1 + tag.size()] != '-') return false;
  const std::string_view random = rest.substr(2 + tag.size(), kRandomChars);
  if (random.find_first_not_of(kAlphabet) != std::string_view::npos) return false;
  const std::array<char, kCheckChars> check = check_of(visible, tag, random);
  return rest.substr(2 + tag.size() + kRandomChars) == std::string_view(check.data(), check.size());
}

std::string make_beside(const std::filesystem::path& path, std::string_view tag,
                        const std::function<bool(const std::string& name)>& make) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = temp_name_beside(path, tag);
    if (make(name)) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace tools
