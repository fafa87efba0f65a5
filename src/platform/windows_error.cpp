/*
 * Gives a Windows error code as the system's message text in UTF-8, followed by the number in
 * parentheses. When the system has no text for the code, only the number is returned.
 */
#include "platform/windows_error.h"

#include <windows.h>

#include <string_view>

namespace vpo::platform {

std::string WindowsErrorText(unsigned long error) {
  const std::string number = "error " + std::to_string(error);
  wchar_t* message = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text and store its address through `message`,
  // which explains the cast; it is freed with LocalFree before returning.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring_view text(message != nullptr ? message : L"", message != nullptr ? length : 0);
  // The text ends in a line break; the next line is the caller's.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.remove_suffix(1);
  std::string utf8;
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    // The first call only measures the UTF-8 size; the second fills the string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), bytes, nullptr, nullptr);
  }
  if (message != nullptr) LocalFree(message);
  // When there is no text, or nothing is left after the trailing breaks are trimmed, the number
  // alone is returned.
  return utf8.empty() ? number : utf8 + " (" + number + ")";
}

}  // namespace vpo::platform
