// The watch over a device watch, an FTDI list and a HID library that the
// test changes while it runs, and simulators on pseudo-terminals behind the
// serial ports: which events it makes, and when it probes. Events are
// waited for with a generous deadline; nothing depends on how fast they
// come.
#include "identification/instrument_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instrument_simulator.h"
#include "platform/serial/serial_port.h"
#include "support/fake_ftdi_device_list.h"
#include "support/pty.h"
#include "support/vector_sink.h"

namespace vpo {
namespace {

using namespace std::chrono_literals;
using platform::DeviceChange;
using platform::Failure;
using platform::FailureKind;
using sim::InstrumentSimulator;

constexpr auto kDeadline = 20s;  // for what must come
constexpr auto kQuiet = 500ms;   // for what must not

// Changes handed to the watch as the test makes them; a stop when asked.
class ScriptedDeviceWatch : public platform::DeviceWatch {
 public:
  const std::string& Source() const override { return source_; }

  platform::Result<std::vector<DeviceChange>> SerialPortsPresent() override {
    const std::lock_guard lock(mutex_);
    return {present_, {}};
  }

  Failure Wait(std::optional<std::chrono::milliseconds> timeout,
               std::vector<DeviceChange>& changes) override {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return woken_ || stop_ || !changes_.empty() || failure_; };
    if (timeout)
      changed_.wait_for(lock, *timeout, ready);
    else
      changed_.wait(lock, ready);
    woken_ = false;
    changes.insert(changes.end(), changes_.begin(), changes_.end());
    changes_.clear();
    return failure_;
  }

  void Wake() override {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }

  bool StopRequested() const override { return stop_; }

  // From the test.
  void Send(DeviceChange change) {
    const std::lock_guard lock(mutex_);
    changes_.push_back(std::move(change));
    changed_.notify_all();
  }
  void Stop() {
    stop_ = true;
    Wake();
  }
  void Fail(Failure failure) {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    changed_.notify_all();
  }
  void SetPresent(std::vector<DeviceChange> ports) {
    const std::lock_guard lock(mutex_);
    present_ = std::move(ports);
  }

 private:
  std::string source_ = "the test";
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DeviceChange> present_;
  std::deque<DeviceChange> changes_;
  bool woken_ = false;
  std::atomic<bool> stop_{false};
  Failure failure_;
};

DeviceChange PortAdded(const std::string& port, platform::UsbIdentity usb = {}) {
  DeviceChange change;
  change.kind = DeviceChange::Kind::SerialPortAdded;
  change.port = port;
  change.usb = std::move(usb);
  return change;
}

DeviceChange DevicesChanged() {
  DeviceChange change;
  change.kind = DeviceChange::Kind::DevicesChanged;
  return change;
}

// An FTDI list that the test changes while the watch reads it.
class SharedFtdiList : public platform::FtdiDeviceList {
 public:
  platform::FtdiStatusCode CreateDeviceInfoList(uint32_t* count) override {
    const std::lock_guard lock(mutex_);
    snapshot_ = nodes_;
    *count = static_cast<uint32_t>(snapshot_.size());
    return status_;
  }
  platform::FtdiStatusCode GetDeviceInfoList(platform::FtdiDeviceNode* nodes, uint32_t* count) override {
    const std::lock_guard lock(mutex_);
    const size_t n = std::min<size_t>(*count, snapshot_.size());
    std::copy_n(snapshot_.begin(), n, nodes);
    *count = static_cast<uint32_t>(n);
    return platform::kFtdiOk;
  }
  void Set(std::vector<platform::FtdiDeviceNode> nodes, platform::FtdiStatusCode status = platform::kFtdiOk) {
    const std::lock_guard lock(mutex_);
    nodes_ = std::move(nodes);
    status_ = status;
  }

 private:
  std::mutex mutex_;
  std::vector<platform::FtdiDeviceNode> nodes_, snapshot_;
  platform::FtdiStatusCode status_ = platform::kFtdiOk;
};

platform::FtdiDeviceNode FtdiNode(const char* serial, const char* description, uint32_t locId) {
  platform::FtdiDeviceNode node = test::MakeNode(serial, description);
  node.LocId = locId;
  return node;
}

// HID devices of the family, by path and serial string, that the test
// changes while the watch reads them.
class SharedHidLibrary : public platform::HidLibrary {
 public:
  struct Device {
    std::string path;
    std::string serial;
    bool serialReadable = true;
  };
  class List : public platform::HidInterfaceList {
   public:
    explicit List(std::vector<Device> devices) : devices_(std::move(devices)) {}
    Member GetInterface(uint32_t index, std::string& path) override {
      if (index >= devices_.size()) return Member::End;
      path = devices_[index].path;
      return Member::Present;
    }

   private:
    std::vector<Device> devices_;
  };

  bool Load(const std::string&) override { return true; }
  void Release() override {}
  std::unique_ptr<platform::HidInterfaceList> ListInterfaces() override {
    const std::lock_guard lock(mutex_);
    return std::make_unique<List>(devices_);
  }
  platform::HidHandle OpenDevice(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    for (size_t i = 0; i < devices_.size(); ++i)
      if (devices_[i].path == path) return new Device(devices_[i]);
    return nullptr;
  }
  bool GetAttributes(platform::HidHandle, platform::HidAttributes& attributes) override {
    attributes.VendorID = HidLink::FamilyVendorId;
    attributes.ProductID = HidLink::FamilyProductId;
    return true;
  }
  bool GetSerialNumberString(platform::HidHandle handle, std::string& serial) override {
    const Device& device = *static_cast<Device*>(handle);
    serial = device.serial;
    return device.serialReadable;
  }
  void CloseDevice(platform::HidHandle handle) override { delete static_cast<Device*>(handle); }

  void Set(std::vector<Device> devices) {
    const std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
  }

 private:
  std::mutex mutex_;
  std::vector<Device> devices_;
};

// What the watch reported, for the test to wait for.
class Recorder : public WatchListener {
 public:
  Failure Event(const WatchEvent& event) override {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::string(WatchEventName(event.kind)) + " " +
                      std::string(LinkName(event.instrument.link)) + " " + event.instrument.where + " " +
                      event.instrument.result.model);
    changed_.notify_all();
    return failWith;
  }
  void Ready(const std::string&) override {}
  void Note(const LinkReport& report, bool unasked) override {
    const std::lock_guard lock(mutex_);
    notes_.push_back(std::string(unasked ? "! " : "") + report.outcome);
    changed_.notify_all();
  }

  // The events so far, once there are at least `count` (or the deadline
  // has passed).
  std::vector<std::string> Events(size_t count, std::chrono::milliseconds deadline = kDeadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, deadline, [&] { return events_.size() >= count; });
    return events_;
  }
  // Whether a note with `part` in it came by the deadline.
  bool Noted(const std::string& part, std::chrono::milliseconds deadline = kDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return NotesWith(part) > 0; });
  }
  size_t NotesWith(const std::string& part) const {
    return std::count_if(notes_.begin(), notes_.end(),
                         [&](const std::string& n) { return n.find(part) != std::string::npos; });
  }
  size_t NotesWithNow(const std::string& part) {
    const std::lock_guard lock(mutex_);
    return NotesWith(part);
  }

  Failure failWith;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::string> notes_;
};

// The watch on a thread of its own.
class WatchTest : public testing::Test {
 protected:
  WatchTest() : ftdi_(ftdiList_, listing_), hid_(std::unique_ptr<platform::HidLibrary>(hidLibrary_), "hid") {
    hid_.LoadHidLibrary();
    settings_.settle = 10ms;
    settings_.retryEvery = 10ms;
    settings_.interval = 50ms;
  }
  ~WatchTest() override { Finish(); }

  void Run() {
    runner_ =
        std::thread([this] { result_ = WatchInstruments(settings_, devices_, ftdi_, hid_, recorder_); });
  }
  // Stops the watch (when it has not ended by itself) and gives its result.
  Failure Finish() {
    if (runner_.joinable()) {
      devices_.Stop();
      runner_.join();
    }
    return result_;
  }

  WatchSettings settings_;
  ScriptedDeviceWatch devices_;
  SharedFtdiList ftdiList_;
  test::VectorSink listing_;
  FtdiLink ftdi_;
  SharedHidLibrary* hidLibrary_ = new SharedHidLibrary;  // owned by hid_
  HidLink hid_;
  Recorder recorder_;
  std::thread runner_;
  Failure result_;
};

const std::string kModel = "\xC7\xC5\xCB-\xC2\xD0\xD2/";  // "ЗЕЛ-ВРТ/" in Windows-1251

TEST_F(WatchTest, AnotherFtdiInstrumentInTheSameSocketIsTheFirstGoneAndTheSecondFound) {
  ftdiList_.Set({FtdiNode("FT01", "Converter", 0x14), FtdiNode("1001", "ZEL-VRT USB", 0x15)});
  Run();
  EXPECT_EQ(recorder_.Events(1), std::vector<std::string>{"found ftdi loc 0x15 " + kModel + "1001"});
  ftdiList_.Set({FtdiNode("FT01", "Converter", 0x14), FtdiNode("1002", "ZEL-VRT USB", 0x15)});
  devices_.Send(DevicesChanged());
  EXPECT_EQ(recorder_.Events(3), (std::vector<std::string>{"found ftdi loc 0x15 " + kModel + "1001",
                                                           "gone ftdi loc 0x15 " + kModel + "1001",
                                                           "found ftdi loc 0x15 " + kModel + "1002"}));
  EXPECT_FALSE(Finish()) << result_.text;
}

TEST_F(WatchTest, AListThatCannotBeReadIsNoInstrumentGone) {
  ftdiList_.Set({FtdiNode("1001", "ZEL-VRT", 0x15)});
  hidLibrary_->Set({{"hid-a", "3A01"}});
  Run();
  EXPECT_EQ(recorder_.Events(2).size(), 2u);
  ftdiList_.Set({}, platform::kFtdiIoError);
  devices_.Send(DevicesChanged());
  EXPECT_TRUE(recorder_.Noted("FT_CreateDeviceInfoList failed"));
  EXPECT_EQ(recorder_.Events(3, kQuiet).size(), 2u);
  // Once readable again, the list decides.
  ftdiList_.Set({});
  devices_.Send(DevicesChanged());
  EXPECT_EQ(recorder_.Events(3).back(), "gone ftdi loc 0x15 " + kModel + "1001");
  Finish();
}

TEST_F(WatchTest, AHidInstrumentGoneAndAnotherAtTheSamePath) {
  hidLibrary_->Set({{"/dev/hidraw0", "3A01"}});
  Run();
  EXPECT_EQ(recorder_.Events(1), std::vector<std::string>{"found hid /dev/hidraw0 " + kModel + "58"});
  hidLibrary_->Set({{"/dev/hidraw0", "FF02"}});
  devices_.Send(DevicesChanged());
  EXPECT_EQ(recorder_.Events(3), (std::vector<std::string>{"found hid /dev/hidraw0 " + kModel + "58",
                                                           "gone hid /dev/hidraw0 " + kModel + "58",
                                                           "found hid /dev/hidraw0 " + kModel + "255"}));
  Finish();
}

// An FTDI device of the family seen without a serial number while a change
// settles (its strings half written, or half taken away) is decided at the
// look after it.
TEST_F(WatchTest, AnFtdiDeviceWithoutItsSerialYetIsDecidedWhenTheChangeHasSettled) {
  settings_.settle = 300ms;
  Run();
  ftdiList_.Set({FtdiNode("", "ZEL-VRT USB", 0x15)});
  devices_.Send(DevicesChanged());
  ftdiList_.Set({FtdiNode("1001", "ZEL-VRT USB", 0x15)});
  EXPECT_EQ(recorder_.Events(1), std::vector<std::string>{"found ftdi loc 0x15 " + kModel + "1001"});
  // A chip that has no serial number is an instrument all the same.
  ftdiList_.Set({FtdiNode("1001", "ZEL-VRT USB", 0x15), FtdiNode("", "ZEL-VRT USB", 0x16)});
  devices_.Send(DevicesChanged());
  EXPECT_EQ(recorder_.Events(2).back(), "found ftdi loc 0x16 " + kModel);
  EXPECT_EQ(recorder_.Events(3, kQuiet).size(), 2u);
  Finish();
}

// A HID device of the family whose serial number cannot be read at the
// moment of a change (still being made, or unmade) is decided at the look
// after it: the number that it then has, or 0 when it still cannot be read.
TEST_F(WatchTest, AHidSerialThatCannotBeReadYetIsDecidedWhenTheChangeHasSettled) {
  settings_.settle = 300ms;
  hidLibrary_->Set({{"/dev/hidraw0", "3A01"}});
  Run();
  EXPECT_EQ(recorder_.Events(1).size(), 1u);
  // On its way out: still listed, its serial number gone.
  hidLibrary_->Set({{"/dev/hidraw0", "", false}});
  devices_.Send(DevicesChanged());
  hidLibrary_->Set({});
  EXPECT_EQ(recorder_.Events(2), (std::vector<std::string>{"found hid /dev/hidraw0 " + kModel + "58",
                                                           "gone hid /dev/hidraw0 " + kModel + "58"}));
  // Coming, and its serial number never readable: number 0, as a press shows it.
  hidLibrary_->Set({{"/dev/hidraw1", "", false}});
  devices_.Send(DevicesChanged());
  EXPECT_EQ(recorder_.Events(3).back(), "found hid /dev/hidraw1 " + kModel + "0");
  EXPECT_EQ(recorder_.Events(4, kQuiet).size(), 3u);
  Finish();
}

// The port of an FTDI chip whose list entry is an instrument of the family
// is left to the FTDI link, however the system describes the chip.
TEST_F(WatchTest, ThePortOfAnFtdiInstrumentIsNotProbed) {
  ftdiList_.Set({FtdiNode("A5028", "ZEL-VRT USB", 0x15)});
  InstrumentSimulator onLinux, onWindows, other;
  for (InstrumentSimulator* sim : {&onLinux, &onWindows, &other}) sim->Start();
  Run();
  EXPECT_EQ(recorder_.Events(1).size(), 1u);
  // Linux gives the chip's product string; Windows the FTDI bus's serial of
  // the channel.
  devices_.Send(PortAdded(onLinux.Path(), {true, 0x0403, 0x6001, "A5028", std::string("ZEL-VRT USB")}));
  devices_.Send(PortAdded(onWindows.Path(), {true, 0x0403, 0x6001, "A5028A", std::nullopt}));
  // Another FTDI converter is probed.
  devices_.Send(PortAdded(other.Path(), {true, 0x0403, 0x6001, "FT99A", std::nullopt}));
  EXPECT_EQ(recorder_.Events(2).back(), "found serial " + other.Path() + " " + kModel + "1234");
  EXPECT_TRUE(recorder_.Noted(onLinux.Path() + ": not probed"));
  EXPECT_TRUE(recorder_.Noted(onWindows.Path() + ": not probed"));
  Finish();
  EXPECT_TRUE(onLinux.HostBytes().empty());
  EXPECT_TRUE(onWindows.HostBytes().empty());
}

TEST_F(WatchTest, APortThatIsBusyWhenItComesIsTriedAgainForAWhile) {
  InstrumentSimulator sim;
  sim.Start();
  settings_.retryFor = 60s;
  auto holder = std::make_unique<platform::SerialPort>();  // a modem manager looks at it first
  ASSERT_TRUE(holder->Open(sim.Path()));
  Run();
  devices_.Send(PortAdded(sim.Path()));
  EXPECT_EQ(recorder_.Events(1, kQuiet).size(), 0u);
  holder.reset();
  EXPECT_EQ(recorder_.Events(1),
            std::vector<std::string>{"found serial " + sim.Path() + " " + kModel + "1234"});
  Finish();
  // Not said while it was being tried again.
  EXPECT_EQ(recorder_.NotesWithNow("busy"), 0u);
}

TEST_F(WatchTest, APortThatStaysBusyIsGivenUpAndSaid) {
  InstrumentSimulator sim;
  sim.Start();
  settings_.retryFor = 100ms;
  platform::SerialPort holder;
  ASSERT_TRUE(holder.Open(sim.Path()));
  Run();
  devices_.Send(PortAdded(sim.Path()));
  EXPECT_TRUE(recorder_.Noted(sim.Path() + ": not opened: the port is busy"));
  EXPECT_FALSE(Finish()) << result_.text;
  EXPECT_TRUE(recorder_.Events(0).empty());
  EXPECT_TRUE(sim.HostBytes().empty());
}

TEST_F(WatchTest, LookingAgainComparesThePortsPresentWithThoseKnown) {
  InstrumentSimulator sim;
  sim.SetWord(82, 7);
  sim.Start();
  Run();
  devices_.SetPresent({PortAdded(sim.Path())});
  devices_.Send({});  // look again: events may have been missed
  EXPECT_EQ(recorder_.Events(1), std::vector<std::string>{"found serial " + sim.Path() + " " + kModel + "7"});
  devices_.SetPresent({});
  devices_.Send({});
  EXPECT_EQ(recorder_.Events(2).back(), "gone serial " + sim.Path() + " " + kModel + "7");
  Finish();
  // Its last byte may still be on its way.
  EXPECT_TRUE(sim.WaitForHostBytes(9, kDeadline));
  EXPECT_EQ(sim.HostBytes().size(), 9u) << "probed once";
}

TEST_F(WatchTest, ANamedPortThatStaysSilentIsSaidOnce) {
  test::Pty silent;
  settings_.ports = {silent.Path()};
  Run();
  size_t probes = 0;
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (probes < 3 && std::chrono::steady_clock::now() < end) probes += silent.ReadAll(10).size();
  EXPECT_GE(probes, 3u);
  Finish();
  EXPECT_EQ(recorder_.NotesWithNow("no answer to the probe"), 1u);
}

TEST_F(WatchTest, AnEventThatCannotBeWrittenEndsTheWatchWithItsFailure) {
  ftdiList_.Set({FtdiNode("1001", "ZEL-VRT", 0x15)});
  recorder_.failWith = {FailureKind::WriteFailed, "disk full"};
  Run();
  runner_.join();
  EXPECT_EQ(result_.kind, FailureKind::WriteFailed);
  EXPECT_EQ(recorder_.Events(1).size(), 1u);
}

TEST_F(WatchTest, AFailedDeviceWatchEndsTheWatchWithItsFailure) {
  Run();
  devices_.Fail({FailureKind::Other, "the device event monitor failed"});
  runner_.join();
  EXPECT_EQ(result_.text, "the device event monitor failed");
}

TEST_F(WatchTest, AStopWhileAPortIsProbedEndsTheWatchWithThePortClosed) {
  test::Pty silent;  // each probe holds it for 440 ms
  settings_.ports = {silent.Path()};
  Run();
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!test::Exclusive(silent.Device()) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(test::Exclusive(silent.Device()));
  EXPECT_FALSE(Finish()) << result_.text;
  EXPECT_FALSE(test::Exclusive(silent.Device()));
}

}  // namespace
}  // namespace vpo
