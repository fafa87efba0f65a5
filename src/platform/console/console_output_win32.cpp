// Standard streams on Windows. A console takes the text as UTF-16 through
// WriteConsoleW: the C library's console output takes bytes in its locale's
// code page, which is not UTF-8, whatever the console's. Files and pipes get
// the UTF-8 bytes. A broken pipe already reaches the program as a failed
// write.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/console/console_output.h"
#include "platform/console/file_write.h"

namespace vpo::platform {

namespace {

// The console's output code page before the switch; 0 while nothing is to
// be restored.
std::atomic<UINT> gSavedCodePage{0};

void RestoreCodePage() {
  const UINT saved = gSavedCodePage.exchange(0);
  if (saved != 0) SetConsoleOutputCP(saved);
}

// Ctrl+C, Ctrl+Break, the console being closed: put the code page back,
// then let the default handling end the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreCodePage();
  return FALSE;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

Failure WriteConsoleText(HANDLE console, std::string_view utf8) {
  if (utf8.empty()) return {};
  const int wideLength =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
  DWORD written = 0;
  if (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
      written == wide.size()) {
    return {};
  }
  return {FailureKind::WriteFailed,
          "the console takes no more text (Windows error " + std::to_string(GetLastError()) + ")"};
}

}  // namespace

void ReportBrokenPipesAsErrors() {}

Utf8Console::Utf8Console() {
  const UINT current = GetConsoleOutputCP();  // 0: no console attached
  if (current == 0 || current == CP_UTF8) return;
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  gSavedCodePage = current;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

Utf8Console::~Utf8Console() {
  if (gSavedCodePage == 0) return;
  SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  RestoreCodePage();
}

Failure WriteStandard(StandardStream stream, std::string_view utf8) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (IsConsole(handle)) {
    std::fflush(file);  // whatever the C library still holds goes first
    return WriteConsoleText(handle, utf8);
  }
  return WriteToFile(file, utf8);
}

}  // namespace vpo::platform
