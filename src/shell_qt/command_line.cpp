/*
 * Reads the program's own options from argv and then takes them out of argv, so ReadCommandLine
 * must run before RemoveOwnArguments and Qt is given only the remaining arguments.
 */
#include "shell_qt/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vpo::shell_qt {

vpo::app::CommandLine ReadCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return vpo::app::ReadProgramCommandLine(args, kQtUsage);
}

void RemoveOwnArguments(const vpo::app::CommandLine& line, int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    // Own indices count from argv[1], as the args vector does, so argv[i] is own index i - 1.
    const auto own = std::find(line.own.begin(), line.own.end(), static_cast<size_t>(i - 1));
    if (own == line.own.end()) argv[kept++] = argv[i];
  }
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
}

}  // namespace vpo::shell_qt
