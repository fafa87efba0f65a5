// Which ports --all probes, and how many at a time. Nothing is opened here.
#include "identification/instrument_survey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"

namespace vpo {
namespace {

namespace fs = std::filesystem;
using Ports = std::vector<std::string>;

// Where ports have device paths: a file and a symbolic link to it, as a
// device node and a /dev/serial/by-id/... link to it; removed with the test.
class NodeAndLink : public testing::Test {
 protected:
  void SetUp() override {
    if (!platform::SerialPortsHaveDevicePaths()) return;
    dir_ = fs::path(testing::TempDir()) / ("vpo-survey-" + std::to_string(std::random_device()()));
    fs::create_directories(dir_);
    std::ofstream(node()) << "";
    fs::create_symlink(node(), link());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string node() const { return (dir_ / "ttyUSB0").string(); }
  std::string link() const { return (dir_ / "usb-instrument-if00").string(); }

 private:
  fs::path dir_;
};

TEST_F(NodeAndLink, TwoNamesOfOnePortAreOneInTheOrderFirstNamed) {
  // COM3 and \\.\COM3 are one port everywhere; a device path and a link to
  // it where ports have device paths.
  Ports given = {"COM3", "\\\\.\\COM3", "com3", "COM4"};
  Ports probed = {"COM3", "COM4"};
  if (platform::SerialPortsHaveDevicePaths()) {
    given = {node(), link(), "COM3", "\\\\.\\COM3"};
    probed = {node(), "COM3"};
  }
  EXPECT_EQ(PortsToProbe(given, {}), probed);
  // Given the other way round, the first name given is the one kept.
  EXPECT_EQ(PortsToProbe(Ports(given.rbegin(), given.rend()), {}).front(), given.back());
}

TEST_F(NodeAndLink, AnExcludedPortIsLeftOutByAnyOfItsNames) {
  if (platform::SerialPortsHaveDevicePaths()) {
    EXPECT_EQ(PortsToProbe({"COM1", node(), "COM2"}, {link()}), (Ports{"COM1", "COM2"}));
    EXPECT_EQ(PortsToProbe({link(), "COM2"}, {node(), "\\\\.\\COM2"}), Ports{});
  }
  EXPECT_EQ(PortsToProbe({"COM1", "COM12", "COM2"}, {"\\\\.\\COM12"}), (Ports{"COM1", "COM2"}));
  EXPECT_EQ(PortsToProbe({"COM1"}, {"COM2"}), Ports{"COM1"});
}

TEST(PortsAtOnce, AsManyAsTheFreeDescriptorsAllowAndNeverNone) {
  struct Case {
    size_t ports;
    std::optional<size_t> free;
    size_t atOnce;
  };
  const size_t perPort = kDescriptorsPerPort, spare = kDescriptorsSpare;
  for (const Case& c : {
           Case{64, std::nullopt, 64},  // no limit (Windows)
           Case{600, std::nullopt, kMostPortsAtOnce},
           Case{3, 1000, 3},
           Case{64, spare + 2 * perPort, 2},
           Case{64, spare + 2 * perPort + perPort - 1, 2},
           Case{64, spare + perPort, 1},
           // Short of one port's share: one at a time all the same, as the
           // port may still open; when it does not, it says why.
           Case{64, spare + perPort - 1, 1},
           Case{64, 1, 1},
           Case{64, 0, 1},
           Case{600, 1'000'000, kMostPortsAtOnce},
       }) {
    EXPECT_EQ(PortsAtOnce(c.ports, c.free), c.atOnce)
        << c.ports << " ports, " << (c.free ? std::to_string(*c.free) : "no limit") << " free";
  }
}

}  // namespace
}  // namespace vpo
