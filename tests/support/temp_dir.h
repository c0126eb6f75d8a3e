#pragma once
// A folder of a test's own under the system's temporary folder ($TMPDIR, else /tmp),
// removed with all it holds when the object goes, read-only folders inside included.
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  // Named orbiflux-TAG-XXXXXX. Throws std::runtime_error if it cannot be made.
  explicit TempDir(std::string_view tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of name inside it.
  std::string operator/(std::string_view name) const;
  // What it holds, hidden names included, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// The names in a folder, hidden ones included, sorted; none if it cannot be read.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace testing_support
