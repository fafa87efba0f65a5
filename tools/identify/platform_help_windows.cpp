/*
 * Gives the Windows help texts: port forms limited to COM names, and how console, file, pipe and
 * --json output are encoded.
 */
#include "platform_help.h"

namespace vpo::identify {

extern const std::string_view kPortHelp =
    "  --port PORT  the serial port: COMn or \\\\.\\COMn (default COM1)\n";

// The leading blank line sets this note apart from the option list above it.
extern const std::string_view kOutputHelp =
    "\n"
    "A console shows the text as it is. Written to a file or a pipe, the text\n"
    "is in the console's output code page (see chcp), as type, findstr and\n"
    "for /f read it; a character that the code page lacks becomes \"?\".\n"
    "Without a console it is UTF-8. --json is always UTF-8.\n";

}  // namespace vpo::identify
