#pragma once
// The two options of vpo-analyzer's own: --help and --version print their
// text and end the program before the application object or any window
// exists, so they work without a display. Every other argument is left to
// Qt (its platform options: -platform, -style, ...) and otherwise ignored.

#include <optional>
#include <string>

namespace vpo::shell_qt {

// The text that the arguments ask for (the first of --help, -h and
// --version wins), or none when the program should start its window.
std::optional<std::string> CommandLineText(int argc, const char* const* argv);

}  // namespace vpo::shell_qt
