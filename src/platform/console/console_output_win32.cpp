// Standard streams on Windows. A console takes the text as UTF-16 through
// WriteConsoleW: the C library's console output takes bytes in its locale's
// code page, which is not UTF-8, whatever the console's. Files and pipes get
// text in the console's output code page, as the console's own programs
// (type, findstr, for /f) read it, or UTF-8. A broken pipe already reaches
// the program as a failed write.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console/console_output.h"
#include "platform/console/file_write.h"
#include "platform/windows_error.h"

namespace vpo::platform {

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::wstring Utf16(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// `utf8` in code page `codePage`, a character without a form there as '?';
// nothing when the code page cannot be written to (not installed).
bool InCodePage(std::string_view utf8, UINT codePage, std::string& out) {
  const std::wstring wide = Utf16(utf8);
  const int size = static_cast<int>(wide.size());
  // No best fit: a look-alike would pass for the character itself.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* replacement = "?";
  int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, replacement, nullptr);
  if (length == 0 && !wide.empty()) {
    // Code pages that take neither (the ISO-2022 family, UTF-7) convert
    // in their own way.
    flags = 0;
    replacement = nullptr;
    length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length == 0) return false;
  }
  out.assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), length, replacement, nullptr);
  return true;
}

Failure WriteConsoleText(HANDLE console, std::string_view utf8) {
  if (utf8.empty()) return {};
  const std::wstring wide = Utf16(utf8);
  DWORD written = 0;
  if (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
      written == wide.size()) {
    return {};
  }
  return {FailureKind::WriteFailed, "the console takes no more text: " + WindowsErrorText(GetLastError())};
}

}  // namespace

void ReportBrokenPipesAsErrors() {}

Failure WriteStandard(StandardStream stream, std::string_view utf8, OutputBytes bytes) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (IsConsole(handle)) {
    std::fflush(file);  // whatever the C library still holds goes first
    return WriteConsoleText(handle, utf8);
  }
  const UINT codePage = bytes == OutputBytes::Text ? GetConsoleOutputCP() : 0;  // 0: no console
  std::string encoded;
  if (codePage != 0 && codePage != CP_UTF8 && InCodePage(utf8, codePage, encoded)) {
    return WriteToFile(file, encoded);
  }
  return WriteToFile(file, utf8);
}

}  // namespace vpo::platform
