// Devices that come and go on Linux: a libudev monitor read on a thread of
// its own, and an eventfd that wakes the wait (the receiver, another thread,
// or a stop signal).
#include <libudev.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/hotplug/device_watch.h"
#include "platform/serial/tty_name.h"
#include "platform/text/text_codec.h"

namespace vpo::platform {
namespace {

// Room for bursts of events (a hub with many devices plugged in at once);
// raising the limit above the system's own needs privileges, and a smaller
// buffer only means that an overflow makes the watch look again.
constexpr int kReceiveBuffer = 4 * 1024 * 1024;
// Messages taken from the monitor in one go at most: the next go takes the
// rest.
constexpr int kMaxMessagesPerWait = 4096;
// Events closer together than this belong to one burst, which lasts at most
// the second.
constexpr std::chrono::milliseconds kBurstGap{10};
constexpr std::chrono::milliseconds kLongestBurst{200};

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// A stop signal: what the handler touches, set before it is installed.
std::atomic<bool> gStopRequested{false};
std::atomic<int> gStopWakeFd{-1};
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction gPreviousActions[std::size(kStopSignals)];

void OnStopSignal(int) {
  const int savedErrno = errno;
  gStopRequested.store(true);
  if (const int fd = gStopWakeFd.load(); fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
  }
  errno = savedErrno;
}

std::string_view Text(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

uint16_t HexNumber(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size() && value <= 0xFFFF
             ? static_cast<uint16_t>(value)
             : 0;
}

bool IsUsbSerialName(std::string_view name) {
  std::string_view prefix;
  unsigned long number = 0;
  return SplitTtyName(name, &prefix, &number) && (prefix == "ttyUSB" || prefix == "ttyACM");
}

std::string DeviceNode(udev_device* dev) {
  const std::string_view node = Text(udev_device_get_devnode(dev));
  return node.empty() ? "/dev/" + std::string(Text(udev_device_get_sysname(dev))) : std::string(node);
}

// The USB device that a terminal belongs to, as sysfs describes it.
UsbIdentity OwnerOf(udev_device* tty) {
  UsbIdentity owner;
  // Owned by `tty`: not to be released.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
  if (usb == nullptr) return owner;
  owner.known = true;
  owner.vendorId = HexNumber(Text(udev_device_get_sysattr_value(usb, "idVendor")));
  owner.productId = HexNumber(Text(udev_device_get_sysattr_value(usb, "idProduct")));
  owner.serial = Utf8ToCp1251(Text(udev_device_get_sysattr_value(usb, "serial")));
  owner.product = Utf8ToCp1251(Text(udev_device_get_sysattr_value(usb, "product")));
  return owner;
}

DeviceChange SerialPortAdded(udev_device* tty) {
  DeviceChange change;
  change.kind = DeviceChange::Kind::SerialPortAdded;
  change.port = DeviceNode(tty);
  change.usb = OwnerOf(tty);
  return change;
}

// The monitor is read on a thread of its own, at once whatever the watching
// thread is busy with, so that no burst of events waits in the socket (a
// full socket loses events); the watching thread takes the changes from a
// queue when it waits.
class UdevDeviceWatch final : public DeviceWatch {
 public:
  ~UdevDeviceWatch() override {
    if (receiver_.joinable()) {
      Signal(quitFd_);
      receiver_.join();
    }
    if (catchesStops_) {
      gStopWakeFd.store(-1);
      // Put back what was there, unless someone installed a handler after
      // this one (the serial ports' own hands on to it).
      for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction current {};
        if (sigaction(kStopSignals[i], nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == &OnStopSignal)
          sigaction(kStopSignals[i], &gPreviousActions[i], nullptr);
      }
    }
    for (const int fd : {wakeFd_, quitFd_})
      if (fd >= 0) close(fd);
  }

  Failure Start(bool stopOnInterrupt) {
    // One libudev context for each thread: libudev is not thread-safe.
    listUdev_.reset(udev_new());
    monitorUdev_.reset(udev_new());
    if (!listUdev_ || !monitorUdev_) return {FailureKind::Other, "libudev could not be set up"};
    // Without a udev daemon nothing is sent to udev's listeners: the kernel's
    // own events are what there is.
    const bool daemon = access("/run/udev/control", F_OK) == 0;
    monitor_.reset(udev_monitor_new_from_netlink(monitorUdev_.get(), daemon ? "udev" : "kernel"));
    if (!monitor_)
      return {FailureKind::Other,
              std::string("the device events cannot be received: ") + std::strerror(errno)};
    source_ = daemon ? "udev (usb, tty, hidraw)"
                     : "the kernel's device events (usb, tty, hidraw): no udev daemon runs here";
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device");
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "tty", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "hidraw", nullptr);
    udev_monitor_set_receive_buffer_size(monitor_.get(), kReceiveBuffer);
    if (const int rc = udev_monitor_enable_receiving(monitor_.get()); rc < 0)
      return {FailureKind::Other, std::string("the device events cannot be received: ") + std::strerror(-rc)};
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    quitFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || quitFd_ < 0)
      return {FailureKind::Other, std::string("no eventfd: ") + std::strerror(errno)};
    if (stopOnInterrupt) CatchStops();
    try {
      receiver_ = std::thread([this] { Receive(); });
    } catch (const std::system_error& e) {
      return {FailureKind::Other, std::string("no thread to receive the device events: ") + e.what()};
    }
    return {};
  }

  const std::string& Source() const override { return source_; }

  Result<std::vector<DeviceChange>> SerialPortsPresent() override {
    UdevPtr<udev_enumerate> e(udev_enumerate_new(listUdev_.get()));
    if (!e) return {{}, {FailureKind::ListFailed, "the serial ports present cannot be listed"}};
    udev_enumerate_add_match_subsystem(e.get(), "tty");
    udev_enumerate_add_match_sysname(e.get(), "ttyUSB*");
    udev_enumerate_add_match_sysname(e.get(), "ttyACM*");
    if (const int rc = udev_enumerate_scan_devices(e.get()); rc < 0) {
      return {{},
              {FailureKind::ListFailed,
               std::string("the serial ports present cannot be listed: ") + std::strerror(-rc)}};
    }
    // By kind, then number: ttyACM0, ttyUSB2, ttyUSB10.
    std::vector<std::tuple<std::string, unsigned long, DeviceChange>> found;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
      UdevPtr<udev_device> dev(
          udev_device_new_from_syspath(listUdev_.get(), udev_list_entry_get_name(entry)));
      if (!dev) continue;  // gone since the scan
      std::string_view prefix;
      unsigned long number = 0;
      if (!SplitTtyName(Text(udev_device_get_sysname(dev.get())), &prefix, &number)) continue;
      found.emplace_back(std::string(prefix), number, SerialPortAdded(dev.get()));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    Result<std::vector<DeviceChange>> ports;
    for (auto& port : found) ports.value.push_back(std::move(std::get<2>(port)));
    return ports;
  }

  Failure Wait(std::optional<std::chrono::milliseconds> timeout,
               std::vector<DeviceChange>& changes) override {
    if (StopRequested()) return {};
    int ms = -1;
    if (timeout)
      ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT_MAX));
    bool took = Take(changes);
    if (!took && AwaitWake(ms)) took = Take(changes);
    // A burst (a hub and its devices): taken while it lasts, up to a limit,
    // so that the caller looks at the devices once it has settled.
    const auto end = std::chrono::steady_clock::now() + kLongestBurst;
    while (took && !StopRequested() && std::chrono::steady_clock::now() < end &&
           AwaitWake(static_cast<int>(kBurstGap.count())))
      took = Take(changes);
    const std::lock_guard lock(mutex_);
    return failure_;
  }

  void Wake() override { Signal(wakeFd_); }

  bool StopRequested() const override { return catchesStops_ && gStopRequested.load(); }

 private:
  static void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
  }

  // Waits up to `ms` (-1: without end) for a wake-up; false when none came.
  bool AwaitWake(int ms) const {
    pollfd wake{wakeFd_, POLLIN, 0};
    if (poll(&wake, 1, ms) <= 0) return false;  // also a signal (EINTR): the caller looks for a stop
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
    return true;
  }

  // Moves what the receiver queued into `changes`; whether there was any.
  bool Take(std::vector<DeviceChange>& changes) {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    std::move(queue_.begin(), queue_.end(), std::back_inserter(changes));
    queue_.clear();
    return true;
  }

  void CatchStops() {
    gStopRequested.store(false);
    gStopWakeFd.store(wakeFd_);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = &OnStopSignal;
      sigemptyset(&action.sa_mask);
      sigaction(kStopSignals[i], &action, &gPreviousActions[i]);
    }
    catchesStops_ = true;
  }

  // The receiver: every event as it comes, into the queue, until quitFd_.
  void Receive() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}, {quitFd_, POLLIN, 0}};
    std::vector<DeviceChange> received;
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return Broken(std::string("waiting for device events failed: ") + std::strerror(errno));
      }
      if (fds[1].revents & POLLIN) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Broken("the device event monitor failed");
      if (!(fds[0].revents & POLLIN)) continue;
      ReceiveAll(received);
      if (received.empty()) continue;
      {
        const std::lock_guard lock(mutex_);
        std::move(received.begin(), received.end(), std::back_inserter(queue_));
      }
      received.clear();
      Wake();
    }
  }

  void Broken(std::string why) {
    {
      const std::lock_guard lock(mutex_);
      failure_ = {FailureKind::Other, std::move(why)};
    }
    Wake();
  }

  void ReceiveAll(std::vector<DeviceChange>& changes) {
    for (int i = 0; i < kMaxMessagesPerWait; ++i) {
      errno = 0;
      UdevPtr<udev_device> dev(udev_monitor_receive_device(monitor_.get()));
      if (dev) {
        Translate(dev.get(), changes);
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // The kernel dropped events that did not fit: look at everything.
      if (errno == ENOBUFS) changes.push_back({});
      // Any other message that could not be read is skipped.
    }
  }

  static void Translate(udev_device* dev, std::vector<DeviceChange>& changes) {
    const std::string_view action = Text(udev_device_get_action(dev));
    const std::string_view subsystem = Text(udev_device_get_subsystem(dev));
    if (subsystem == "tty") {
      if (!IsUsbSerialName(Text(udev_device_get_sysname(dev)))) return;
      if (action == "add") {
        changes.push_back(SerialPortAdded(dev));
      } else if (action == "remove") {
        DeviceChange change;
        change.kind = DeviceChange::Kind::SerialPortRemoved;
        change.port = DeviceNode(dev);
        changes.push_back(std::move(change));
      }
      return;
    }
    if (subsystem != "usb" && subsystem != "hidraw") return;
    DeviceChange change;
    change.kind = DeviceChange::Kind::DevicesChanged;
    changes.push_back(std::move(change));
  }

  UdevPtr<udev> listUdev_;     // the watching thread's
  UdevPtr<udev> monitorUdev_;  // the receiver's
  UdevPtr<udev_monitor> monitor_;
  int wakeFd_ = -1;
  int quitFd_ = -1;
  bool catchesStops_ = false;
  std::string source_;
  std::mutex mutex_;
  std::vector<DeviceChange> queue_;  // under mutex_
  Failure failure_;                  // under mutex_: the receiver broke
  std::thread receiver_;
};

}  // namespace

Result<std::unique_ptr<DeviceWatch>> StartDeviceWatch(bool stopOnInterrupt) {
  auto watch = std::make_unique<UdevDeviceWatch>();
  if (Failure failure = watch->Start(stopOnInterrupt)) return {nullptr, std::move(failure)};
  return {std::move(watch), {}};
}

}  // namespace vpo::platform
