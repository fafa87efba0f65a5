// Windows: a process's handles are bounded by memory alone, not by a count.
#include "platform/process/descriptors.h"

namespace vpo::platform {

std::optional<DescriptorUse> Descriptors() {
  return std::nullopt;
}

}  // namespace vpo::platform
