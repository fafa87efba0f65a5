/*
 * Turns the program's arguments into a CommandLine that either prints text, reports a usage error,
 * or carries the options to run with. ProgramUsage builds the help text around two pieces from
 * ToolkitUsage: usageTail goes on the usage line and paragraph goes before the exit status.
 * ReadProgramCommandLine uses it for --help, and it records in `own` the positions of the
 * arguments it consumed.
 */
#include "app/command_line.h"

#include "app/version.h"

namespace vpo::app {

// Order of the text: the usage line, then the toolkit's tail, the description and options, then
// the toolkit's paragraph, then the exit status.
std::string ProgramUsage(const ToolkitUsage& toolkit) {
  std::string usage = "Usage: vpo-analyzer [--journal FILE] [--help] [--version]";
  usage.append(toolkit.usageTail);
  usage +=
      "\n"
      "Shows the identification data of the embedded software of the ZEL-VRT\n"
      "instrument attached to the computer: choose the COM port in the window and\n"
      "press \"Инициализация\". The instrument is looked for in the FTDI USB device\n"
      "list, then on the chosen port, then over USB HID. Ctrl+Alt+R opens the\n"
      "diagnostics window with the FTDI device listing. Ctrl+C or Ctrl+Insert in\n"
      "the grid copies the selected value (all three when none is selected); its\n"
      "context menu offers the same as \"Копировать\", and \"Копировать всё\": the\n"
      "three rows with their labels, a tab between label and value.\n"
      "\n"
      "Options:\n"
      "  --journal FILE  record every press in FILE, appended: the time, the\n"
      "                  computer, the link, the port or device, the three values and\n"
      "                  the outcome (found, not found, or the error). FILE.csv is\n"
      "                  CSV for a spreadsheet (UTF-8, ';'), any other name JSON\n"
      "                  Lines. A journal that cannot be written is shown in a\n"
      "                  message box, and the window works on.\n"
      "  --help, -h   print this text and exit\n"
      "  --version    print the version number and exit\n"
      "\n";
  usage.append(toolkit.paragraph);
  usage +=
      "Exit status: 0 when the window is closed, and after --help or --version;\n"
      "2 for a usage error.\n";
  return usage;
}

// Arguments are read left to right, and the first decisive one wins. For {"--journal", "--help"},
// "--help" is taken as the file name, so the result carries the journal. For {"--journal"} alone,
// the result is a usage error. Arguments it does not know are passed over and are not recorded in
// own.
CommandLine ReadProgramCommandLine(const std::vector<std::string>& args, const ToolkitUsage& toolkit) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // A printing result carries no own indices and no options, even if a journal was read
      // earlier.
      return {CommandLine::Action::Print, ProgramUsage(toolkit), {}, {}};
    } else if (arg == "--version") {
      return {CommandLine::Action::Print, "vpo-analyzer " + std::string(kVersion) + "\n", {}, {}};
    } else if (arg == "--journal" || arg.starts_with("--journal=")) {
      // Both the flag and its separate value are recorded. For {"-x", "--journal", "j.csv"}, own
      // becomes {1, 2} and the journal is "j.csv". For "--journal=j.csv", only its own index is
      // recorded.
      line.own.push_back(i);
      std::string file;
      if (arg == "--journal") {
        if (i + 1 >= args.size()) return {CommandLine::Action::UsageError, "--journal needs a file", {}, {}};
        line.own.push_back(++i);
        file = args[i];
      } else {
        file = arg.substr(std::string_view("--journal=").size());
      }
      // "--journal=" with nothing after it ends here too. With repeated --journal flags, the last
      // file wins and every index is recorded.
      if (file.empty()) return {CommandLine::Action::UsageError, "--journal needs a file", {}, {}};
      line.options.journal = std::move(file);
    }
  }
  return line;
}

}  // namespace vpo::app
