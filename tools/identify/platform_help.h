#pragma once
// The parts of vpo-identify's --help that differ by system. Each system's
// text is in a file of its own (platform_help_windows.cpp,
// platform_help_linux.cpp), chosen by CMake.

#include <string_view>

namespace vpo::identify {

// The --port option, with the port forms that this system takes.
extern const std::string_view kPortHelp;

// How the output's text reaches a console, a file or a pipe here; empty
// where there is nothing to say.
extern const std::string_view kOutputHelp;

}  // namespace vpo::identify
