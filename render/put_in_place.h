#pragma once
#include <string>

#include "render/output_target.h"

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

// Takes back what put_in_place put at path as placed says (exchanged or new_name), the
// file or folder whose identity is ours, so that ready holds it again: an exchange is
// exchanged again, a new name is renamed back. Only ours is taken: if path holds another
// run's output by then, which may have replaced ours since, that goes back to path at
// once and ready is left holding what ours had replaced, or nothing. Returns whether ours
// was taken back.
bool take_back(const std::string& ready, const std::string& path, Placed placed, const FileId& ours);

}  // namespace tools
