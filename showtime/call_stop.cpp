#include "showtime/call_stop.h"

namespace showtime {

void CallStop::call(std::string_view line, const device::CallSource& from) {
  // Call N+1 is being made: nothing of it is drawn yet.
  if (calls_ == after_ && after_ > 0 && !still_) still_ = device::screen();
  ++calls_;
  if (next_ != nullptr) next_->call(line, from);
}

void CallStop::ended(const device::Canvas& final) {
  if (calls_ == after_ && after_ > 0 && !still_) still_ = final;
}

}  // namespace showtime
