#pragma once
// vpo-analyzer's command line, for every front-end: --journal FILE, --help
// and --version. Every other argument is the toolkit's (Qt's platform
// options) or is ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpo::app {

// What the program runs with.
struct ProgramOptions {
  std::optional<std::string> journal;  // --journal FILE (UTF-8): every press recorded there
};

// What a front-end adds to the usage text: what follows the options on the
// usage line (" [Qt options]"), and a paragraph on them.
struct ToolkitUsage {
  std::string_view usageTail;
  std::string_view paragraph;
};

// The usage text, --help's answer.
std::string ProgramUsage(const ToolkitUsage& toolkit);

struct CommandLine {
  enum class Action {
    Run,         // start the window with `options`
    Print,       // print `text` (--help, --version) and end with status 0
    UsageError,  // say `text` with the usage and end with status 2
  };
  Action action = Action::Run;
  std::string text;
  ProgramOptions options;
  // The arguments that are the program's own (their indexes in `args`), so
  // that a toolkit is not handed them.
  std::vector<size_t> own;
};

// Reads the arguments (without the program's name). The first of --help, -h
// and --version wins; --journal takes the next argument, or the text after
// "--journal=", as its file, never empty.
CommandLine ReadProgramCommandLine(const std::vector<std::string>& args, const ToolkitUsage& toolkit);

}  // namespace vpo::app
