// The serial ports that vpo-identify --all finds on Linux, and the USB
// adapters that the port chooser offers, over a sysfs and a /dev of the
// test's own: the machine's own ports are never looked at.
#include "platform/serial/serial_port_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/pty.h"

namespace vpo::platform {
namespace {

namespace fs = std::filesystem;

class SerialPortList : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("vpo-ports-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "proc");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A terminal as sysfs shows it: the class entry is a link to the device's
  // own folder; `hardware` gives it a `device` link, `type` the serial
  // core's port type (empty: no such file, as for USB adapters).
  void Terminal(const std::string& name, bool hardware, const std::string& type = {}) {
    const fs::path own = root_ / "sys/devices" / name / "tty" / name;
    fs::create_directories(own);
    if (hardware) fs::create_directory_symlink(root_ / "sys/devices" / name, own / "device");
    if (!type.empty()) std::ofstream(own / "type") << type << "\n";
    fs::create_directory_symlink(own, root_ / "sys/class/tty" / name);
  }
  // Its node in /dev: a character device (a pseudo-terminal of the test).
  void Node(const std::string& name) {
    ptys_.push_back(std::make_unique<test::Pty>());
    fs::create_symlink(ptys_.back()->Path(), root_ / "dev" / name);
  }
  PortListRoots Roots(const std::string& sys = "sys") const {
    return {(root_ / sys).string(), (root_ / "dev").string(), (root_ / "proc").string()};
  }
  std::vector<std::string> List(std::vector<SkippedPort>* skipped = nullptr) const {
    const Result<std::vector<std::string>> ports = ListSerialPorts(Roots(), skipped);
    EXPECT_FALSE(ports.failure) << ports.failure.text;
    return ports.value;
  }
  std::string Dev(const std::string& name) const { return (root_ / "dev" / name).string(); }

  fs::path root_;
  std::vector<std::unique_ptr<test::Pty>> ptys_;
};

TEST_F(SerialPortList, UsbAdaptersAndFittedUartsInNaturalOrder) {
  for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0"}) Node(name);
  Terminal("ttyS0", true, "4");
  Terminal("ttyS2", true, "4");
  Terminal("ttyS10", true, "32");
  Terminal("ttyUSB0", true);
  Terminal("ttyUSB1", true);
  Terminal("ttyACM0", true);
  EXPECT_EQ(List(), (std::vector<std::string>{Dev("ttyACM0"), Dev("ttyS0"), Dev("ttyS2"), Dev("ttyS10"),
                                              Dev("ttyUSB0"), Dev("ttyUSB1")}));
}

TEST_F(SerialPortList, LeavesOutWhatIsNoPort) {
  Node("ttyUSB0");
  Terminal("ttyUSB0", true);
  // A UART that is not fitted: the serial core knows the port, type 0.
  Node("ttyS1");
  Terminal("ttyS1", true, "0");
  // A ttyS without a type, and terminals without hardware behind them.
  Node("ttyS3");
  Terminal("ttyS3", true);
  Node("tty1");
  Terminal("tty1", false);
  Node("ttyUSB7");
  Terminal("ttyUSB7", false);
  Terminal("console", false);
  Terminal("ptmx", false);
  // Known to sysfs but without a node, or with a node that is no device.
  Terminal("ttyUSB2", true);
  Terminal("ttyS4", true, "4");
  std::ofstream(root_ / "dev/ttyS4") << "";
  EXPECT_EQ(List(), std::vector<std::string>{Dev("ttyUSB0")});
}

TEST_F(SerialPortList, NoSysfsIsNoPorts) {
  const Result<std::vector<std::string>> ports = ListSerialPorts(Roots("nothing"));
  EXPECT_TRUE(ports.value.empty());
  EXPECT_FALSE(ports.failure) << ports.failure.text;
}

// A list that is there and cannot be read is a failure, not a machine
// without ports.
TEST_F(SerialPortList, AListThatCannotBeReadIsAFailureNotNoPorts) {
  fs::remove_all(root_ / "sys/class/tty");
  std::ofstream(root_ / "sys/class/tty") << "not a folder";
  const Result<std::vector<std::string>> ports = ListSerialPorts(Roots());
  EXPECT_TRUE(ports.value.empty());
  EXPECT_EQ(ports.failure.kind, FailureKind::ListFailed);
  EXPECT_NE(ports.failure.text.find("class/tty: Not a directory"), std::string::npos) << ports.failure.text;
}

// The UART that carries the kernel's console is the system's: it is left
// out, with the reason, whichever table says so.
TEST_F(SerialPortList, LeavesOutThePortThatCarriesTheSystemConsole) {
  struct Case {
    const char* file;  // under the root
    const char* text;
    const char* evidence;  // "": ttyS0 is listed
  };
  const Case cases[] = {
      {"sys/devices/ttyS0/tty/ttyS0/console", "Y\n", "/sys/class/tty/ttyS0/console is Y"},
      {"sys/devices/ttyS0/tty/ttyS0/console", "N\n", ""},
      {"sys/class/tty/console/active", "tty0 ttyS0\n", "ttyS0 in "},
      {"sys/class/tty/console/active", "tty0\n", ""},
      {"proc/consoles",
       "tty0                 -WU (EC p  )    4:1\nttyS0                -W- (EC  p a)    4:64\n", "ttyS0 in "},
      {"proc/cmdline", "quiet console=ttyS0,115200n8 ro\n",
       "console=ttyS0,115200n8 on the kernel command line"},
      {"proc/cmdline", "console=/dev/ttyS0\n", "console=/dev/ttyS0 on the kernel command line"},
      {"proc/cmdline", "console=0,9600\n", "console=0,9600 on the kernel command line"},
      {"proc/cmdline", "console=ttyS01 console=tty0 ttyS0\n", ""},
      {"proc/cmdline", "quiet -- console=ttyS0\n", ""},  // init's words, not the kernel's
  };
  Node("ttyS0");
  Terminal("ttyS0", true, "4");
  Node("ttyUSB0");
  Terminal("ttyUSB0", true);
  Terminal("console", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    const fs::path file = root_ / c.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << c.text;
    std::vector<SkippedPort> skipped;
    const std::vector<std::string> listed = List(&skipped);
    fs::remove(file);
    if (*c.evidence == '\0') {
      EXPECT_EQ(listed, (std::vector<std::string>{Dev("ttyS0"), Dev("ttyUSB0")}));
      EXPECT_TRUE(skipped.empty());
      continue;
    }
    EXPECT_EQ(listed, std::vector<std::string>{Dev("ttyUSB0")});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].port, Dev("ttyS0"));
    EXPECT_TRUE(skipped[0].why.starts_with("the port carries the system console (")) << skipped[0].why;
    EXPECT_NE(skipped[0].why.find(c.evidence), std::string::npos) << skipped[0].why;
  }
}

TEST(UsbSerialDevices, AdaptersInNaturalOrderAndNothingElse) {
  const fs::path dir = fs::path(testing::TempDir()) / ("vpo-usb-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* name :
       {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB", "ttyUSBx", "tty0", "ttyACM11", "ttyUSB0"})
    std::ofstream(dir / name).put('x');
  const auto found = ListUsbSerialDevices(dir.string());
  const std::string d = dir.string() + "/";
  EXPECT_EQ(found, (std::vector<std::string>{d + "ttyACM0", d + "ttyACM11", d + "ttyUSB0", d + "ttyUSB2",
                                             d + "ttyUSB10"}));
  fs::remove_all(dir);
  EXPECT_TRUE(ListUsbSerialDevices(dir.string()).empty());
}

TEST(SerialPortIdentity, NamesOfOnePortAreOneIdentity) {
  test::Pty pty;
  const fs::path link = fs::path(testing::TempDir()) / ("vpo-port-link-" + std::to_string(getpid()));
  fs::remove(link);
  fs::create_symlink(pty.Path(), link);
  EXPECT_EQ(SerialPortIdentity(link.string()), SerialPortIdentity(pty.Path()));
  fs::remove(link);
  // Names only: nothing here is opened.
  EXPECT_EQ(SerialPortIdentity("COM1"), SerialPortIdentity("/dev/ttyS0"));
  EXPECT_EQ(SerialPortIdentity("\\\\.\\COM12"), SerialPortIdentity("/dev/ttyS11"));
  EXPECT_NE(SerialPortIdentity("COM1"), SerialPortIdentity("COM2"));
}

}  // namespace
}  // namespace vpo::platform
