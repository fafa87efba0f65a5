// vpo-analyzer: the GUI entry point. Besides Qt's platform options it knows
// only --help and --version, which print and return before any window
// exists; it reads no files, no settings, and returns 0 on every path.
#include <cstdio>

#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  if (const auto text = vpo::shell::CommandLineText(argc, argv)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  vpo::shell::Application app(argc, argv);
  return vpo::shell::RunProgram(app);
}
