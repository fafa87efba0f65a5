// vpo-identify --watch against devices that come and go while it runs:
// umockdev test beds whose add and remove events reach the watching child
// (umockdev's preloaded library carries them; this test runs under it too,
// since a test bed sends a device's events only from such a process), and
// simulators on pseudo-terminals behind the serial ports.
#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "instrument_simulator.h"
#include "support/pty.h"
#include "support/umockdev_preload.h"
#include "watch_run.h"

namespace {

using vpo::sim::InstrumentSimulator;
using vpo::test::Contains;
using vpo::test::kDeadline;
using vpo::test::kIdentifier;
using vpo::test::kQuiet;
using vpo::test::Pty;
using vpo::test::Row;
namespace fs = std::filesystem;

constexpr const char* kUsbRoot = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

// A USB device of vendor:product on port `port` of bus 1, with one
// interface, and on it the serial port ttyUSB<n> whose node is `node` (a
// pseudo-terminal: the test bed stands in for sysfs, the simulator for the
// line).
std::string UsbSerialRecord(int port, const std::string& vendor, const std::string& product,
                            const std::string& productText, const std::string& serial, int tty,
                            const std::string& node) {
  const std::string device = std::string(kUsbRoot).substr(4) + "/1-" + std::to_string(port);
  const std::string interface = device + "/1-" + std::to_string(port) + ":1.0";
  const std::string name = "ttyUSB" + std::to_string(tty);
  return "P: " + device +
         "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n"
         "A: busnum=1\\n\nA: devpath=" +
         std::to_string(port) + "\\n\nA: idVendor=" + vendor + "\\n\nA: idProduct=" + product +
         "\\n\nA: bcdDevice=0600\\n\nA: bNumInterfaces= 1\\n\nA: product=" + productText +
         "\\n\nA: serial=" + serial + "\\n\n\nP: " + interface +
         "\nE: DEVTYPE=usb_interface\nE: DRIVER=usbserial\nE: SUBSYSTEM=usb\n\nP: " + interface + "/" + name +
         "/tty/" + name + "\nE: DEVNAME=" + node + "\nE: MAJOR=188\nE: MINOR=" + std::to_string(tty) +
         "\nE: SUBSYSTEM=tty\n\n";
}

std::string UsbDevice(int port) {
  return std::string(kUsbRoot) + "/1-" + std::to_string(port);
}

// A test bed of its own for each test, and the watcher in it.
class Watch : public testing::Test, protected vpo::test::WatchRun {
 protected:
  void SetUp() override { testbed_ = umockdev_testbed_new(); }
  void TearDown() override {
    if (testbed_ != nullptr) g_object_unref(testbed_);
  }

  void Add(const std::string& record) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, record.c_str(), &error))
        << (error != nullptr ? error->message : "?");
  }
  // The records of a umockdev file, a device each, in its order.
  static std::vector<std::string> Records(const std::string& file) {
    const std::string text = vpo::test::Slurp(std::string(E2E_DATA_DIR) + "/" + file);
    std::vector<std::string> records;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find("\n\n", at), text.size());
      if (end > at) records.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return records;
  }
  void AddFile(const std::string& file) {
    GError* error = nullptr;
    const std::string path = std::string(E2E_DATA_DIR) + "/" + file;
    ASSERT_TRUE(umockdev_testbed_add_from_file(testbed_, path.c_str(), &error))
        << path << ": " << (error != nullptr ? error->message : "?");
  }
  // Unplugs the device at `syspath`: a remove event for it and for each
  // device below it, the deepest first, as the kernel sends them, then the
  // device goes from the test bed. (umockdev 0.17 removes devices without
  // any event.)
  void Remove(const std::string& syspath) {
    const fs::path root = umockdev_testbed_get_root_dir(testbed_);
    std::vector<std::string> devices;
    for (auto it = fs::recursive_directory_iterator(root / syspath.substr(1)); it != fs::end(it); ++it) {
      if (it->is_directory() && !it->is_symlink() && fs::exists(it->path() / "uevent"))
        devices.push_back("/" + fs::relative(it->path(), root).string());
    }
    std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
      return a.size() > b.size();  // a child's path is longer than its parent's
    });
    devices.push_back(syspath);
    for (const std::string& device : devices) umockdev_testbed_uevent(testbed_, device.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
  }

  UMockdevTestbed* testbed_ = nullptr;
};

TEST_F(Watch, FtdiInstrumentsFoundWhenPluggedInAndGoneWithTheSameIdentity) {
  ASSERT_TRUE(Start({})) << Err();
  AddFile("ftdi_instruments.umockdev");  // two of the family (1-5, 1-7) and a converter (1-6)
  EXPECT_TRUE(Saw("found", Row("ftdi", "loc 0x15", "1001"))) << Err();
  EXPECT_TRUE(Saw("found", Row("ftdi", "loc 0x17", "1002"))) << Err();
  Remove(UsbDevice(5));
  EXPECT_TRUE(Saw("gone", Row("ftdi", "loc 0x15", "1001"))) << Err();
  // The one that stays is not reported again, nor the converter at all.
  EXPECT_FALSE(Saw("found", "", kQuiet));
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Untaken(), "");
}

TEST_F(Watch, HidInstrumentsFoundAndGone) {
  ASSERT_TRUE(Start({})) << Err();
  const std::string data = E2E_DATA_DIR;
  for (int n = 0; n < 3; ++n) {
    const std::string node = "/dev/hidraw" + std::to_string(n);
    const std::string ioctl = data + "/hidraw" + std::to_string(n) + ".ioctl";
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_load_ioctl(testbed_, node.c_str(), ioctl.c_str(), &error))
        << (error != nullptr ? error->message : "?");
  }
  // Two of the family (1-2: serial 3A01, 1-4: FF02) and another device
  // (1-3), each four devices (its hidraw node, HID device, interface and USB
  // device), then the bus. Added a few at a time: umockdev 0.17 gives up on
  // a listener with ten events waiting, which a busy machine can leave the
  // watcher for a moment.
  const std::vector<std::string> records = Records("hid_instruments.umockdev");
  ASSERT_EQ(records.size(), 14u);
  const auto add = [&](size_t first, size_t count) {
    std::string devices;
    for (size_t i = first; i < first + count; ++i) devices += records[i] + "\n\n";
    Add(devices);
  };
  add(12, 2);
  add(0, 8);
  EXPECT_TRUE(Saw("found", Row("hid", "/dev/hidraw0", "58"))) << Err();
  add(8, 4);
  EXPECT_TRUE(Saw("found", Row("hid", "/dev/hidraw2", "255"))) << Err();
  Remove(UsbDevice(2));
  EXPECT_TRUE(Saw("gone", Row("hid", "/dev/hidraw0", "58"))) << Err();
  EXPECT_EQ(Stop(SIGINT), 0);
  EXPECT_EQ(Untaken(), "");
}

TEST_F(Watch, InstrumentsPresentAtTheStartAreFoundFirst) {
  AddFile("ftdi_instruments.umockdev");
  InstrumentSimulator sim;
  sim.SetWord(82, 77);
  sim.Start();
  Add(UsbSerialRecord(3, "1a86", "7523", "USB Serial", "", 0, sim.Path()));
  ASSERT_TRUE(Start({"--json"})) << Err();
  // JSON Lines: each object on a line of its own, the keys of --all's
  // objects after the event and its time.
  const std::regex line("\\{\"event\": \"found\", \"time\": \"[0-9T:+-]{25}\", \"found\": true, (.*)\\}");
  std::vector<std::string> rest;
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> json = NextLine(kDeadline);
    ASSERT_TRUE(json) << Err();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*json, match, line)) << *json;
    rest.push_back(match[1]);
  }
  std::sort(rest.begin(), rest.end());
  const std::string values = "\"model\": \"ЗЕЛ-ВРТ/",
                    tail = "\", \"version\": \"V10.20\", \"digitalId\": \"" + std::string(kIdentifier) + "\"";
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "\"link\": \"ftdi\", \"where\": \"loc 0x15\", " + values + "1001" + tail,
                      "\"link\": \"ftdi\", \"where\": \"loc 0x17\", " + values + "1002" + tail,
                      "\"link\": \"serial\", \"where\": \"" + sim.Path() + "\", " + values + "77" + tail}));
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Watch, AnAdapterThatComesIsProbedOnceAndGoesWithItsDevice) {
  ASSERT_TRUE(Start({})) << Err();
  InstrumentSimulator sim;
  sim.SetWord(82, 4321);
  sim.Start();
  Pty empty;  // an adapter with nothing behind it
  Add(UsbSerialRecord(3, "1a86", "7523", "USB Serial", "", 0, sim.Path()));
  Add(UsbSerialRecord(4, "067b", "2303", "USB-Serial Controller", "", 1, empty.Path()));
  EXPECT_TRUE(Saw("found", Row("serial", sim.Path(), "4321"))) << Err();
  EXPECT_TRUE(sim.WaitForHostBytes(9, kDeadline));
  // The empty adapter is said with --verbose only, and nowhere else.
  EXPECT_TRUE(ErrSays("vpo-identify: serial: " + empty.Path() + ": no answer to the probe")) << Err();
  Remove(UsbDevice(3));
  EXPECT_TRUE(Saw("gone", Row("serial", sim.Path(), "4321"))) << Err();
  EXPECT_EQ(Stop(), 0);
  // Probed once: the adapter is not asked again while it stays.
  EXPECT_EQ(sim.HostBytes().size(), 9u);
  EXPECT_EQ(empty.ReadAll().size(), 1u) << "one probe byte";
}

TEST_F(Watch, ThePortOfAnFtdiInstrumentIsNotProbed) {
  ASSERT_TRUE(Start({})) << Err();
  InstrumentSimulator sim;  // the instrument's own line, behind its FTDI chip
  sim.Start();
  Add(UsbSerialRecord(5, "0403", "6001", "ZEL-VRT USB", "1001", 0, sim.Path()));
  EXPECT_TRUE(Saw("found", Row("ftdi", "loc 0x15", "1001"))) << Err();
  EXPECT_FALSE(Saw("found", "serial", kQuiet));
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(sim.HostBytes().empty());
  EXPECT_TRUE(Contains(Err(), sim.Path() + ": not probed: the FTDI device list has its instrument")) << Err();
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  // The watcher inherits the preload: its hidapi also needs the emulated
  // nodes' fstat.
  if (!listing && !vpo::test::UnderUmockdevPreload())
    return vpo::test::RunAgainUnderUmockdevPreload(argv, UMOCKDEV_FSTAT_PRELOAD);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
