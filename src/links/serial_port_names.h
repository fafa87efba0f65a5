#pragma once
// Which port the port chooser names: its text and chosen item index in, the
// port name out. Pure functions: nothing is opened here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vpo {

// Items of the port chooser: "COM1" .. "COM30" (indexes 0..29), then each USB
// serial device present now (Linux: ttyACM*, ttyUSB* under `deviceDir`).
std::vector<std::string> SerialPortChoices(const std::string& deviceDir = "/dev");

inline constexpr int kComPortItemCount = 30;

// The port name that OpenComPort opens for the chooser's text (UTF-8) and
// item index (-1 when none is chosen). Blanks before and after the text do
// not count. Then:
//  - fewer than 4 characters: no name, failure kind OutOfRange, whatever the
//    index;
//  - "COM" (any case) and a decimal number 1..4096: that port, "COMn" up to 9
//    and "\\.\COMn" from 10, whatever the index;
//  - a text beginning with "/", where ports have device paths (Linux): that
//    device, as it stands (but a NUL in it names no port);
//  - item index 9..29: "\\.\COM10" .. "\\.\COM30";
//  - exactly 4 characters: "COM" followed by the fourth ("abc5" names COM5,
//    "COMX" names COMX, which no port has);
//  - anything else: no name, failure kind BadPortName.
// A failure's text names the text and says what a port name looks like, in
// the operator's words. The name is Windows-1251, except a device path, which
// stays UTF-8.
platform::Result<std::string> ComPortName(std::string_view textUtf8, int itemIndex);

// The stricter form that a command line takes: "COMn" or "\\.\COMn" (n
// 1..4096, "COM" in any case), or a device path of 4 characters or more
// where ports have them; nothing else, not even blanks around it. Gives the text that the port
// chooser would hold for that port ("COM12", "/dev/ttyUSB0"), or nothing.
std::optional<std::string> CommandLinePortText(std::string_view text);

// How the port is called in messages: "COM10" rather than "\\.\COM10".
std::string PortDisplayName(std::string_view portName);

}  // namespace vpo
