/*
 * Gives the Linux help texts: port forms that include device paths, and an empty output note.
 */
#include "platform_help.h"

namespace vpo::identify {

extern const std::string_view kPortHelp =
    "  --port PORT  the serial port: COMn (that is /dev/ttyS<n-1>), \\\\.\\COMn,\n"
    "               or a device path such as /dev/ttyUSB0 (default COM1)\n";

extern const std::string_view kOutputHelp = "";

}  // namespace vpo::identify
