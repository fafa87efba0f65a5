/*
 * Splits COM port texts into a form and a number: a case-blind "COM" followed only by digits, with
 * the number clamped while parsing so that any length of digits stays out of range without
 * overflowing.
 */
#include "platform/serial/com_port_name.h"

#include <algorithm>

namespace vpo::platform {

ComName ParseComName(std::string_view text) {
  if (text.size() < 4) return {};
  // Clearing bit 0x20 folds lower case to upper, so "com" and "Com" match; the size check
  // guarantees at least one digit position.
  for (size_t i = 0; i < 3; ++i)
    if ((text[i] & ~0x20) != "COM"[i]) return {};
  // Digits beyond the range only need to stay beyond it.
  unsigned long long value = 0;
  for (char c : text.substr(3)) {
    if (c < '0' || c > '9') return {};
    value =
        std::min<unsigned long long>(value * 10 + static_cast<unsigned>(c - '0'), kMaxComPortNumber + 1ull);
  }
  if (value < 1 || value > kMaxComPortNumber) return {ComName::Form::NumberOutOfRange, 0};
  return {ComName::Form::Numbered, static_cast<unsigned>(value)};
}

std::string_view WithoutDeviceNamespace(std::string_view name) {
  if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
  return name;
}

}  // namespace vpo::platform
