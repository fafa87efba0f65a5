#include <windows.h>

#include <atomic>

#include "console_utf8.h"

namespace vpo::identify {

namespace {

// The console's output code page before the switch; 0 while nothing is to
// be restored.
std::atomic<UINT> gSavedCodePage{0};

void Restore() {
  const UINT saved = gSavedCodePage.exchange(0);
  if (saved != 0) SetConsoleOutputCP(saved);
}

// Ctrl+C, Ctrl+Break, the console being closed: put the code page back,
// then let the default handling end the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  Restore();
  return FALSE;
}

}  // namespace

ConsoleUtf8Output::ConsoleUtf8Output() {
  const UINT current = GetConsoleOutputCP();  // 0: no console attached
  if (current == 0 || current == CP_UTF8) return;
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  gSavedCodePage = current;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

ConsoleUtf8Output::~ConsoleUtf8Output() {
  if (gSavedCodePage == 0) return;
  SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  Restore();
}

}  // namespace vpo::identify
