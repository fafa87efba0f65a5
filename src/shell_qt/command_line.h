#pragma once
// vpo-analyzer's command line in the Qt front-end: the program's own options
// (vpo::app::ReadProgramCommandLine: --journal FILE, --help, --version) are
// read before the application object or any window exists, so --help and
// --version work without a display, and are taken out of the arguments that
// Qt is given. Every other argument is left to Qt (its platform options:
// -platform, -style, ...) and otherwise ignored.

#include "app/command_line.h"

namespace vpo::shell_qt {

// What the Qt front-end adds to the usage text.
inline constexpr vpo::app::ToolkitUsage kQtUsage{
    " [Qt options]", "Qt's own options work as in every Qt program, for instance -platform xcb.\n\n"};

vpo::app::CommandLine ReadCommandLine(int argc, const char* const* argv);

// Takes `line`'s own arguments out of argv (and argc), keeping the rest in
// their order.
void RemoveOwnArguments(const vpo::app::CommandLine& line, int& argc, char** argv);

}  // namespace vpo::shell_qt
