/*
 * Tries to pass on the replaced output's owner and group in one call, falls back to the group
 * alone, and words a warning from what was achieved.
 */
#include "render/keep_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

std::string user_name(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* found = getgrgid(gid);
  return found != nullptr ? std::string(found->gr_name) : "gid " + std::to_string(gid);
}

}  // namespace

std::string keep_owner(int fd, const OutputTarget& target) {
  if (!target.id) return {};
  struct stat st {};
  if (fstat(fd, &st) != 0 || (st.st_uid == target.owner && st.st_gid == target.group)) return {};
  // Only root may give a file away; a user may still give it any group they are in.
  if (fchown(fd, target.owner, target.group) == 0) return {};
  // An owner of -1 leaves the owner unchanged, so this can succeed where giving the file away was
  // refused.
  const bool group_kept = fchown(fd, static_cast<uid_t>(-1), target.group) == 0;
  const std::string was = user_name(target.owner) + ":" + group_name(target.group);
  // st was read before either fchown, so its group still holds only if the second call failed.
  const std::string now = user_name(st.st_uid) + ":" + group_name(group_kept ? target.group : st.st_gid);
  // If the owner already matched, the group must differ, or the function would have returned
  // above.
  const std::string why = st.st_uid != target.owner ? "only root can give a file to another user"
                                                     : "you are not in group " + group_name(target.group);
  return target.name + " now belongs to " + now + ", not " + was + " as before (" + why + ")";
}

}  // namespace tools
