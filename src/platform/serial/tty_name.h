#pragma once
// Linux only: terminal device names ("ttyUSB12") in the order people expect,
// by kind, then by number (ttyUSB2 before ttyUSB10).

#include <charconv>
#include <string_view>

namespace vpo::platform {

// "ttyUSB12" -> ("ttyUSB", 12); false when the name is not a prefix and a
// number ("ttyUSB", "ttyUSBx", "12").
inline bool SplitTtyName(std::string_view name, std::string_view* prefix, unsigned long* number) {
  const size_t digits = name.find_first_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), *number);
  *prefix = name.substr(0, digits);
  return ec == std::errc() && end == name.data() + name.size();
}

}  // namespace vpo::platform
