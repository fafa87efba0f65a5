// Terminals here take UTF-8 as it is.
#include "console_utf8.h"

namespace vpo::identify {

ConsoleUtf8Output::ConsoleUtf8Output() = default;
ConsoleUtf8Output::~ConsoleUtf8Output() = default;

}  // namespace vpo::identify
