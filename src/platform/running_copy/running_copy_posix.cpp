// No installer looks for a running copy here: the package manager replaces
// the files of a running program safely.
#include "platform/running_copy/running_copy.h"

namespace vpo::platform {

void MarkRunningCopy() noexcept {}

}  // namespace vpo::platform
