#include "links/serial_port_names.h"

#include <algorithm>

#include "links/errors.h"
#include "platform/serial/serial_port.h"
#include "platform/text/text_codec.h"

namespace vpo {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

enum class ComText { NotCom, InRange, OutOfRange };

// "COM" in any case followed by decimal digits only; the number in *number
// when it is 1..kMaxComPortNumber.
ComText ParseComText(std::string_view text, unsigned* number) {
  if (text.size() < 4) return ComText::NotCom;
  for (int i = 0; i < 3; ++i)
    if ((text[i] & ~0x20) != "COM"[i]) return ComText::NotCom;
  unsigned long long value = 0;
  for (char c : text.substr(3)) {
    if (c < '0' || c > '9') return ComText::NotCom;
    value =
        std::min<unsigned long long>(value * 10 + static_cast<unsigned>(c - '0'), kMaxComPortNumber + 1ull);
  }
  if (value < 1 || value > kMaxComPortNumber) return ComText::OutOfRange;
  *number = static_cast<unsigned>(value);
  return ComText::InRange;
}

std::string NumberedName(unsigned number) {
  return (number >= 10 ? "\\\\.\\COM" : "COM") + std::to_string(number);
}

std::string BadName(std::string_view textUtf8) {
  return "Неверное имя порта \"" + std::string(textUtf8) + "\": ";
}

}  // namespace

std::vector<std::string> SerialPortChoices(const std::string& deviceDir) {
  std::vector<std::string> items;
  for (int n = 1; n <= kComPortItemCount; ++n) items.push_back("COM" + std::to_string(n));
  for (auto& path : platform::ListUsbSerialDevices(deviceDir)) items.push_back(std::move(path));
  return items;
}

std::string ComPortName(std::string_view textUtf8, int itemIndex) {
  const std::string_view trimmed = TrimBlanks(textUtf8);
  // The text as the port chooser holds it: one byte a character.
  const std::string text = platform::Utf8ToCp1251(trimmed);
  if (text.size() < 4) {
    throw RangeError(BadName(textUtf8) + "в имени порта должно быть не меньше 4 символов, например COM1");
  }
  unsigned number = 0;
  const ComText com = ParseComText(text, &number);
  if (com == ComText::InRange) return NumberedName(number);
  if (com == ComText::OutOfRange && text.size() != 4) {
    throw PortNameError(BadName(textUtf8) + "номер порта должен быть от 1 до " +
                        std::to_string(kMaxComPortNumber));
  }
  // A NUL would end the path early: the device opened would not be the one named.
  if (platform::SerialPortsHaveDevicePaths() && trimmed.starts_with("/") &&
      trimmed.find('\0') == std::string_view::npos)
    return std::string(trimmed);
  if (itemIndex >= 9 && itemIndex < kComPortItemCount)
    return NumberedName(static_cast<unsigned>(itemIndex) + 1);
  if (text.size() == 4) {
    char name[5] = {'C', 'O', 'M', '1', '\0'};
    name[3] = text[3];
    return std::string(name, 4);
  }
  std::string message = BadName(textUtf8) + "укажите COM и номер порта, например COM3";
  if (platform::SerialPortsHaveDevicePaths()) message += ", или путь к устройству, например /dev/ttyUSB0";
  throw PortNameError(message);
}

std::optional<std::string> CommandLinePortText(std::string_view text) {
  if (text.starts_with("/")) {
    // Taken as the port chooser would take it, or not at all.
    if (!platform::SerialPortsHaveDevicePaths() || TrimBlanks(text) != text ||
        text.find('\0') != std::string_view::npos || platform::Utf8ToCp1251(text).size() < 4)
      return std::nullopt;
    return std::string(text);
  }
  if (text.starts_with("\\\\.\\")) text.remove_prefix(4);
  unsigned number = 0;
  if (ParseComText(text, &number) != ComText::InRange) return std::nullopt;
  return "COM" + std::to_string(number);
}

std::string PortDisplayName(std::string_view portName) {
  if (portName.starts_with("\\\\.\\")) portName.remove_prefix(4);
  // A device path is UTF-8 already; a COM name holds the chooser's bytes.
  std::string shown = portName.starts_with("/") ? std::string(portName) : platform::Cp1251ToUtf8(portName);
  const std::string device = platform::SerialDevicePath(portName);
  if (!device.empty() && device != portName) shown += " (" + device + ")";
  return shown;
}

}  // namespace vpo
