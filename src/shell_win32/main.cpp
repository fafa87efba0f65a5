// vpo-analyzer.exe: the GUI entry point. It knows --journal FILE, and --help
// and --version, whose text it shows in a message box before any window
// exists; it reads no settings, and returns 0 on every path but a usage
// error (2), which a message box names.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "app/texts.h"
#include "platform/library/library_search.h"
#include "platform/running_copy/running_copy.h"
#include "shell_win32/application.h"
#include "shell_win32/wide_text.h"

namespace {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(vpo::shell_win32::Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void Say(const std::string& text, UINT icon) {
  MessageBoxW(nullptr, vpo::shell_win32::Widen(text).c_str(),
              vpo::shell_win32::Widen(vpo::app::ApplicationTitle()).c_str(), MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // ftd2xx.dll is bound already; whatever is loaded from here on (hid.dll,
  // what Windows loads for the controls) comes from trusted folders only.
  vpo::platform::UseSafeLibrarySearch();
  vpo::platform::MarkRunningCopy();  // the Windows installer leaves a running copy alone
  constexpr vpo::app::ToolkitUsage kNoToolkitOptions{};
  const vpo::app::CommandLine line = vpo::app::ReadProgramCommandLine(Arguments(), kNoToolkitOptions);
  switch (line.action) {
    case vpo::app::CommandLine::Action::Print:
      Say(line.text, MB_ICONINFORMATION);
      return 0;
    case vpo::app::CommandLine::Action::UsageError:
      Say(line.text + "\n\n" + vpo::app::ProgramUsage(kNoToolkitOptions), MB_ICONSTOP);
      return 2;
    case vpo::app::CommandLine::Action::Run:
      break;
  }
  vpo::shell_win32::Application app(instance);
  return vpo::app::RunProgram(app, line.options);
}
