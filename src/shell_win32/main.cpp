// vpo-analyzer.exe: the GUI entry point. Its arguments are not used; it reads
// no files or settings and returns 0 on every path.
#include <windows.h>

#include "shell_win32/application.h"
#include "shell_win32/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  vpo::win32::Application app(instance);
  return vpo::win32::RunProgram(app);
}
