/*
 * Turns the port chooser's text and item index into the port name that the link opens, and also
 * lists the chooser's items, checks a port text given on a command line and makes the name shown
 * in messages. ComPortName trims the text, converts it to one byte a character, then tries its
 * cases in a fixed order, and the first that matches decides. The failure texts are built from the
 * untrimmed text as typed.
 */
#include "links/serial_port_names.h"

#include <utility>

#include "platform/serial/com_port_name.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/serial_port_list.h"
#include "platform/text/text_codec.h"

namespace vpo {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // The length runs from the first to the last non-blank character: " COM3 " has first 1 and last
  // 4, so 4 characters, "COM3".
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string NumberedName(unsigned number) {
  // From 10 on, the name takes the device namespace prefix: 9 gives "COM9", 12 gives "\\.\COM12".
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

platform::Result<std::string> ComPortName(std::string_view textUtf8, int itemIndex) {
  const std::string_view trimmed = TrimBlanks(textUtf8);
  // The text as the port chooser holds it: one byte a character.
  const std::string text = platform::Utf8ToCp1251(trimmed);
  // An empty or all-blank text arrives here empty and fails as OutOfRange, whatever the item
  // index.
  if (text.size() < 4) {
    return {{},
            {platform::FailureKind::OutOfRange,
             BadName(textUtf8) + "в имени порта должно быть не меньше 4 символов, например COM1"}};
  }
  const platform::ComName com = platform::ParseComName(text);
  if (com.form == platform::ComName::Form::Numbered) return {NumberedName(com.number), {}};
  // A 4-character text is let through to the 4-character rule below ("COM0" names COM0); a longer
  // one out of range, such as "COM5000", fails with BadPortName.
  if (com.form == platform::ComName::Form::NumberOutOfRange && text.size() != 4) {
    return {{},
            {platform::FailureKind::BadPortName, BadName(textUtf8) + "номер порта должен быть от 1 до " +
                                                     std::to_string(platform::kMaxComPortNumber)}};
  }
  // A NUL would end the path early: the device opened would not be the one named.
  if (platform::SerialPortsHaveDevicePaths() && trimmed.starts_with("/") &&
      trimmed.find('\0') == std::string_view::npos)
    return {std::string(trimmed), {}};
  // Comes after the numbered form and the device path, so a typed name wins over the chosen item;
  // indexes 0..8 fall through to the 4-character rule.
  if (itemIndex >= 9 && itemIndex < kComPortItemCount)
    return {NumberedName(static_cast<unsigned>(itemIndex) + 1), {}};
  if (text.size() == 4) {
    // The first three characters are replaced by "COM" and the fourth is kept: "abc5" gives
    // "COM5".
    char name[5] = {'C', 'O', 'M', '1', '\0'};
    name[3] = text[3];
    return {std::string(name, 4), {}};
  }
  std::string message = BadName(textUtf8) + "укажите COM и номер порта, например COM3";
  // The device-path hint is added only where ports have device paths.
  if (platform::SerialPortsHaveDevicePaths()) message += ", или путь к устройству, например /dev/ttyUSB0";
  return {{}, {platform::FailureKind::BadPortName, std::move(message)}};
}

std::optional<std::string> CommandLinePortText(std::string_view text) {
  // A device path is taken only where ComPortName would take it unchanged: no blanks around it, no
  // NUL, at least 4 characters.
  if (text.starts_with("/")) {
    // Taken as the port chooser would take it, or not at all.
    if (!platform::SerialPortsHaveDevicePaths() || TrimBlanks(text) != text ||
        text.find('\0') != std::string_view::npos || platform::Utf8ToCp1251(text).size() < 4)
      return std::nullopt;
    return std::string(text);
  }
  // The namespace prefix is dropped first, so "\\.\COM12" and "com12" both give "COM12".
  const platform::ComName com = platform::ParseComName(platform::WithoutDeviceNamespace(text));
  if (com.form != platform::ComName::Form::Numbered) return std::nullopt;
  return "COM" + std::to_string(com.number);
}

std::string PortDisplayName(std::string_view portName) {
  portName = platform::WithoutDeviceNamespace(portName);
  // A device path is UTF-8 already; a COM name holds the chooser's bytes.
  std::string shown = portName.starts_with("/") ? std::string(portName) : platform::Cp1251ToUtf8(portName);
  const std::string device = platform::SerialDevicePath(portName);
  // The device path is added in parentheses only when the platform gives one and it differs from
  // the name.
  if (!device.empty() && device != portName) shown += " (" + device + ")";
  return shown;
}

}  // namespace vpo
