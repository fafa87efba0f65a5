#include "shell_qt/command_line.h"

#include <string_view>

#include "app/version.h"

namespace vpo::shell_qt {

namespace {

constexpr std::string_view kUsage =
    "Usage: vpo-analyzer [--help] [--version] [Qt options]\n"
    "Shows the identification data of the embedded software of the ZEL-VRT\n"
    "instrument attached to the computer: choose the COM port in the window and\n"
    "press \"Инициализация\". The instrument is looked for in the FTDI USB device\n"
    "list, then on the chosen port, then over USB HID. Ctrl+Alt+R opens the\n"
    "diagnostics window with the FTDI device listing.\n"
    "\n"
    "Options:\n"
    "  --help, -h   print this text and exit\n"
    "  --version    print the version number and exit\n"
    "\n"
    "Qt's own options work as in every Qt program, for instance -platform xcb.\n"
    "\n"
    "Exit status: 0 when the window is closed, and after --help or --version.\n";

}  // namespace

std::optional<std::string> CommandLineText(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return std::string(kUsage);
    if (arg == "--version") return "vpo-analyzer " + std::string(vpo::app::kVersion) + "\n";
  }
  return std::nullopt;
}

}  // namespace vpo::shell_qt
