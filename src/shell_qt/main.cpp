// vpo-analyzer: the GUI entry point. Besides Qt's platform options it knows
// --journal FILE, and --help and --version, which print and return before
// any window exists; it reads no settings, and returns 0 on every path but a
// usage error (2).
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "shell_qt/application.h"
#include "shell_qt/command_line.h"

int main(int argc, char** argv) {
  const vpo::app::CommandLine line = vpo::shell_qt::ReadCommandLine(argc, argv);
  switch (line.action) {
    case vpo::app::CommandLine::Action::Print:
      std::fputs(line.text.c_str(), stdout);
      return 0;
    case vpo::app::CommandLine::Action::UsageError: {
      const std::string message =
          "vpo-analyzer: " + line.text + "\n\n" + vpo::app::ProgramUsage(vpo::shell_qt::kQtUsage);
      std::fputs(message.c_str(), stderr);
      return 2;
    }
    case vpo::app::CommandLine::Action::Run:
      break;
  }
  vpo::shell_qt::RemoveOwnArguments(line, argc, argv);
  // The desktop entry's id: the desktop matches the window to the entry's
  // name and icon by it (the Wayland application id).
  QGuiApplication::setDesktopFileName(QStringLiteral(VPO_APP_ID));
  vpo::shell_qt::Application app(argc, argv);
  return vpo::app::RunProgram(app, line.options);
}
