// The serial ports that vpo-identify --all finds on Windows: the system's
// list of COM ports, read, never opened. Under the Wine test prefix every
// COM port has a device (most of them leading nowhere), so the list is long.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial/serial_port_list.h"

namespace vpo::platform {
namespace {

TEST(SerialPortList, TheSystemsComPortsOnceEachInNumberOrder) {
  const Result<std::vector<std::string>> listed = ListSerialPorts();
  ASSERT_FALSE(listed.failure) << listed.failure.text;
  const std::vector<std::string>& ports = listed.value;
  ASSERT_FALSE(ports.empty());
  unsigned previous = 0;
  for (const std::string& port : ports) {
    ASSERT_EQ(port.substr(0, 3), "COM") << port;
    const unsigned number = static_cast<unsigned>(std::stoul(port.substr(3)));
    EXPECT_EQ(port, "COM" + std::to_string(number));
    EXPECT_GT(number, previous) << port << " after COM" << previous;
    previous = number;
  }
}

TEST(SerialPortIdentity, NamesOfOnePortAreOneIdentity) {
  EXPECT_EQ(SerialPortIdentity("\\\\.\\com12"), SerialPortIdentity("COM12"));
  EXPECT_EQ(SerialPortIdentity("COM3"), "COM3");
  EXPECT_NE(SerialPortIdentity("COM1"), SerialPortIdentity("COM10"));
}

}  // namespace
}  // namespace vpo::platform
