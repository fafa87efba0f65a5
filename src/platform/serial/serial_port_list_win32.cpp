// Serial ports on Windows: the system's own list of COM ports in the
// registry, which every serial port driver fills in.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "platform/serial/com_port_name.h"
#include "platform/serial/serial_port_list.h"
#include "platform/windows_error.h"

namespace vpo::platform {

// Reads the text data of each value under the SERIALCOMM key, keeps those that parse as a numbered
// COM name, and returns them sorted and without duplicates, so two drivers both listing COM3 give
// one entry.
Result<std::vector<std::string>> ListSerialPorts(const PortListRoots&, std::vector<SkippedPort>*) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return {};  // no serial port has been installed
  if (opened != ERROR_SUCCESS) {
    return {{},
            {FailureKind::ListFailed,
             "the serial ports present cannot be listed (the system's list of COM ports): " +
                 WindowsErrorText(static_cast<unsigned long>(opened))}};
  }
  std::vector<unsigned> numbers;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD nameLength = sizeof name;
    char data[256];
    // One byte is held back so that a terminator always fits, even when the stored text fills the
    // buffer or lacks one.
    DWORD dataLength = sizeof data - 1;
    DWORD type = 0;
    const LONG rc = RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &dataLength);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;  // too long for a COM name, or no text
    data[std::min<DWORD>(dataLength, sizeof data - 1)] = '\0';
    if (const ComName com = ParseComName(data); com.form == ComName::Form::Numbered)
      numbers.push_back(com.number);
  }
  RegCloseKey(key);
  // Sorting the numbers rather than the texts puts COM2 before COM10.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  Result<std::vector<std::string>> ports;
  for (unsigned number : numbers) ports.value.push_back("COM" + std::to_string(number));
  return ports;
}

// Upper-casing makes "com3", "\\.\COM3" and "COM3" one identity; leading zeros are kept, so
// "COM03" stays apart from "COM3".
std::string SerialPortIdentity(std::string_view portName) {
  std::string identity(WithoutDeviceNamespace(portName));
  for (char& c : identity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return identity;
}

std::vector<std::string> ListUsbSerialDevices(const std::string&) {
  return {};
}

}  // namespace vpo::platform
