// Broken pipes on POSIX systems: SIGPIPE ignored, EPIPE from the write.
#include "platform/console_output.h"

#include <signal.h>

namespace vpo::platform {

void ReportBrokenPipesAsErrors() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vpo::platform
