#pragma once
// COM port names ("COM3", "\\.\COM12"), taken apart the same way by every
// layer: the serial backends map them to devices, the Windows port list
// reads the system's list with it, and the port chooser's rule reads the
// operator's text with it.

#include <string_view>

namespace vpo::platform {

// The highest port number that Windows gives out (its COM name database
// holds 4096 ports); COM texts with a higher number name no port.
inline constexpr unsigned kMaxComPortNumber = 4096;

struct ComName {
  enum class Form {
    NotCom,            // not "COM" and digits
    Numbered,          // "COM" and the number 1..kMaxComPortNumber
    NumberOutOfRange,  // "COM" and digits, but 0 or above kMaxComPortNumber
  };
  Form form = Form::NotCom;
  unsigned number = 0;  // Numbered: the port's number
};

// "COM" in any case followed by decimal digits only, at least one (leading
// zeros count for nothing: "COM01" is port 1). The "\\.\" of the Windows
// device namespace is not part of it: see WithoutDeviceNamespace.
ComName ParseComName(std::string_view text);

// `name` without a leading "\\.\" ("\\.\COM12" -> "COM12").
std::string_view WithoutDeviceNamespace(std::string_view name);

}  // namespace vpo::platform
