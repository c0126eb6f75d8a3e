#pragma once
// A folder on an overlay file system, as a container's files are: a folder that its lower
// layer holds cannot be renamed (EXDEV, without the redirect_dir feature), while its files
// can. The overlay is mounted in a mount namespace of its own, held by a child process,
// so that nothing of it is seen outside: a program under test is started in it
// (Launch::mounts_of), and this process reaches the folder through that child's root.
#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class Overlay {
 public:
  // Mounts an overlay over the folder lower, filled already, as its lower layer, with an
  // empty upper layer in memory (tmpfs). Throws std::runtime_error where it cannot.
  explicit Overlay(const std::string& lower);
  // Unmounted with its namespace, once the last process in it has ended.
  ~Overlay() { stop(); }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // For Launch::mounts_of.
  pid_t holder() const { return holder_; }
  // The overlay's folder: as a program in its namespace names it, and as this process
  // reaches it.
  const std::string& inside() const { return merged_; }
  std::string outside() const;

 private:
  void stop();

  TempDir points_{"overlay"};  // where the layers and the overlay are mounted
  std::string merged_;
  pid_t holder_ = -1;
  int hold_ = -1;  // the holder lives while this pipe is open
};

// Whether an overlay can be mounted here (root, overlayfs, mount namespaces), tried once.
bool overlays_can_be_mounted();

}  // namespace testing_support
