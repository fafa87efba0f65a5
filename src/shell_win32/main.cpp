// vpo-analyzer.exe: the GUI entry point. Its arguments are not used; it reads
// no files or settings and returns 0 on every path.
#include <windows.h>

#include "app/program.h"
#include "platform/library/library_search.h"
#include "platform/running_copy/running_copy.h"
#include "shell_win32/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // ftd2xx.dll is bound already; whatever is loaded from here on (hid.dll,
  // what Windows loads for the controls) comes from trusted folders only.
  vpo::platform::UseSafeLibrarySearch();
  vpo::platform::MarkRunningCopy();  // the Windows installer leaves a running copy alone
  vpo::shell_win32::Application app(instance);
  return vpo::app::RunProgram(app);
}
