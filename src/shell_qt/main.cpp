// vpo-analyzer: the GUI entry point. Besides Qt's platform options it knows
// only --help and --version, which print and return before any window
// exists; it reads no files, no settings, and returns 0 on every path.
#include <QGuiApplication>
#include <cstdio>

#include "app/program.h"
#include "shell_qt/application.h"
#include "shell_qt/command_line.h"

int main(int argc, char** argv) {
  if (const auto text = vpo::shell_qt::CommandLineText(argc, argv)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  // The desktop entry's id: the desktop matches the window to the entry's
  // name and icon by it (the Wayland application id).
  QGuiApplication::setDesktopFileName(QStringLiteral(VPO_APP_ID));
  vpo::shell_qt::Application app(argc, argv);
  return vpo::app::RunProgram(app);
}
