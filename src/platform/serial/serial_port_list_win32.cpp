// Serial ports on Windows: the system's own list of COM ports in the
// registry, which every serial port driver fills in.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/serial/serial_port_list.h"

namespace vpo::platform {
namespace {

// "COM12" (any case) -> 12; 0 for anything else.
unsigned ComNumber(std::string_view name) {
  if (name.size() < 4) return 0;
  for (size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
  return ec == std::errc() && end == name.data() + name.size() ? number : 0;
}

}  // namespace

std::vector<std::string> ListSerialPorts(const std::string&, const std::string&) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};  // no serial port has been installed
  std::vector<unsigned> numbers;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD nameLength = sizeof name;
    char data[256];
    DWORD dataLength = sizeof data - 1;
    DWORD type = 0;
    const LONG rc = RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &dataLength);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;  // too long for a COM name, or no text
    data[std::min<DWORD>(dataLength, sizeof data - 1)] = '\0';
    if (const unsigned number = ComNumber(data); number != 0) numbers.push_back(number);
  }
  RegCloseKey(key);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> ports;
  for (unsigned number : numbers) ports.push_back("COM" + std::to_string(number));
  return ports;
}

std::string SerialPortIdentity(std::string_view portName) {
  if (portName.starts_with("\\\\.\\")) portName.remove_prefix(4);
  std::string identity(portName);
  for (char& c : identity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return identity;
}

}  // namespace vpo::platform
