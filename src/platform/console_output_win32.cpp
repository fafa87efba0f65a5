// Broken pipes on Windows: a failed WriteFile already reaches the program.
#include "platform/console_output.h"

namespace vpo::platform {

void ReportBrokenPipesAsErrors() {}

}  // namespace vpo::platform
