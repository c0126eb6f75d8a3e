#pragma once
#include <string>

namespace tools {

// How a finished file or folder went to its name.
enum class Placed {
  failed,     // nothing moved; errno says why
  new_name,   // nothing was at the name
  exchanged,  // what was at the name is now at the finished one's old name
  replaced,   // what was at the name is gone (a system without exchanging renames)
};

// Renames the finished file or folder ready over path. Where the system can exchange two
// names at once, an existing path is exchanged with it, so that what was there can be
// checked, put back (exchange again) or removed: a run with several outputs can take
// back those already in place when a later one fails, and nothing is ever half gone.
// A folder is never renamed over one that holds files where it cannot be exchanged.
Placed put_in_place(const std::string& ready, const std::string& path);

// Exchanges the two names back after put_in_place exchanged them. Returns false with
// errno set on failure.
bool exchange_back(const std::string& ready, const std::string& path);

}  // namespace tools
