/*
 * Names where an identification found its instrument: FTDI by list index, HID by the kept device
 * path, and otherwise the place of the serial port that was asked.
 */
#include "identification/where_found.h"

#include "platform/serial/com_port_name.h"
#include "platform/serial/serial_port.h"

namespace vpo {

std::string SerialPortPlace(const std::string& portName) {
  // When no device path is known for the name, the name itself is used, with the device namespace
  // prefix removed.
  const std::string device = platform::SerialDevicePath(portName);
  return std::string(platform::WithoutDeviceNamespace(device.empty() ? portName : device));
}

std::string WhereFound(const LinkSet& links, const IdentificationResult* result) {
  const FoundBy link = result != nullptr ? result->link : FoundBy::None;
  switch (link) {
    case FoundBy::Ftdi: {
      // The scan reports the last device of the family that it listed.
      const std::vector<FtdiFamilyDevice>& family = links.ftdi().FamilyDevices();
      // For example, family devices at indexes 0 and 2 give "2", the same device the scan
      // reported.
      return family.empty() ? std::string() : std::to_string(family.back().index);
    }
    case FoundBy::Hid:
      return links.hid().HidDevicePath;
    case FoundBy::Serial:
    // Both fall through to the serial port's place below.
    case FoundBy::None:
      break;
  }
  const std::string& port = links.serial().PortName();
  return port.empty() ? std::string() : SerialPortPlace(port);
}

}  // namespace vpo
