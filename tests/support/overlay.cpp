/*
 * Has a forked child mount an overlay in a mount namespace of its own. The constructor makes the
 * mount points, forks the holder and waits for the errno it sends back on one pipe, 0 for success.
 * Nothing is sent on the other pipe: the holder blocks reading it until stop() closes the write
 * end, then exits and is waited for.
 */
#include "tests/support/overlay.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testing_support {

Overlay::Overlay(const std::string& lower) {
  const std::string layers = points_ / "layers";
  const std::string upper = layers + "/upper";
  const std::string work = layers + "/work";
  merged_ = points_ / "merged";
  // Built before the fork, as the child must not allocate.
  const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
  if (mkdir(layers.c_str(), 0700) != 0 || mkdir(merged_.c_str(), 0755) != 0) {
    throw std::runtime_error(std::string("overlay: cannot make its mount points: ") + std::strerror(errno));
  }
  int ready[2];
  int hold[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("overlay: pipe failed");
  if (pipe2(hold, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    throw std::runtime_error("overlay: pipe failed");
  }
  holder_ = fork();
  if (holder_ == 0) {
    // Only async-signal-safe calls here: this process may have had threads.
    close(ready[0]);
    close(hold[1]);
    int err = 0;
    // Private propagation comes first, or the mounts could spread back to the parent's namespace.
    // The tmpfs comes before upper and work, which it would otherwise hide.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", layers.c_str(), "tmpfs", 0, "mode=0700") != 0 || mkdir(upper.c_str(), 0755) != 0 ||
        mkdir(work.c_str(), 0700) != 0 || mount("overlay", merged_.c_str(), "overlay", 0, options.c_str()) != 0) {
      err = errno;
    }
    [[maybe_unused]] const ssize_t sent = write(ready[1], &err, sizeof err);
    if (err != 0) _exit(1);
    char end = 0;
    while (read(hold[0], &end, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  const int fork_errno = errno;
  close(ready[1]);
  close(hold[0]);
  hold_ = hold[1];
  // EIO stands if the holder dies before it reports: the read then finds the end of the pipe and
  // leaves err alone.
  int err = holder_ < 0 ? fork_errno : EIO;
  ssize_t n = 0;
  while (holder_ > 0 && (n = read(ready[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (holder_ < 0 || n != static_cast<ssize_t>(sizeof err) || err != 0) {
    // A constructor that throws gets no destructor call, so the holder is ended here.
    stop();
    throw std::runtime_error(std::string("overlay: cannot mount one: ") + std::strerror(err));
  }
}

void Overlay::stop() {
  // Closed before the wait, since this is what lets the holder exit.
  if (hold_ >= 0) close(hold_);
  hold_ = -1;
  if (holder_ > 0) {
    while (waitpid(holder_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  holder_ = -1;
}

std::string Overlay::outside() const { return "/proc/" + std::to_string(holder_) + "/root" + merged_; }

bool overlays_can_be_mounted() {
  static const bool can = [] {
    try {
      const TempDir lower("overlay-lower");
      const Overlay overlay(lower.path());
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }();
  return can;
}

}  // namespace testing_support
