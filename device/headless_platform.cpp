// The platform backend of the tools and tests: a virtual clock, nothing on view.
#include "device/display.h"

namespace device {

std::unique_ptr<Display> make_platform_display() { return std::make_unique<HeadlessDisplay>(); }

}  // namespace device
