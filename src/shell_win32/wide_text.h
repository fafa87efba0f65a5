#pragma once
// The application layer speaks UTF-8; the Windows interfaces take UTF-16.
#include <string>
#include <string_view>

namespace vpo::shell_win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace vpo::shell_win32
