// vpo-identify --watch: how soon it reports what is plugged in, what it costs
// while nothing happens, and whether a long life leaves anything behind.
// Devices come and go in umockdev test beds (this program runs under
// umockdev's preloaded library, which the watcher inherits and through
// which it gets the test bed's device events); instruments are simulators
// on pseudo-terminals. Prints markdown table rows: name | measured |
// reference.
//   - an FTDI device of the family added, to its "found" line (from before
//     the device is written into the test bed, so the test bed's own work
//     counts too), over every cycle of the soak;
//   - a USB serial adapter with an instrument behind it (9600 bit/s line
//     timing), to its "found" line, beside a probe and a word read measured
//     on their own, plus 300 ms;
//   - the watcher's processor time over 10 s with nothing plugged in and no
//     --port, outside the test bed, on this machine's own device events;
//   - the soak: FTDI devices added and removed N times (--soak, default
//     1000; bench/run asks for 10,000), with the watcher's resident memory
//     and open descriptors early, half-way and at the end.
// Options: --rows-only (no table header), --runs N (adapters added, default
// 20), --soak N.
#include <dirent.h>
#include <linux/close_range.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "instrument_simulator.h"
#include "links/fixed_port_chooser.h"
#include "links/serial_link.h"
#include "support/child_process.h"
#include "support/pty.h"
#include "support/umockdev_preload.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vpo::sim::InstrumentSimulator;
using vpo::test::ChildProcess;

constexpr auto kDeadline = 20s;
constexpr const char* kUsbRoot = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

bool ok = true;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "watch_bench: %s\n", what);
    ok = false;
  }
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A USB device on port `port` of bus 1: an FTDI chip of the family with
// serial `serial`, or (with `ttyNode`) an adapter whose serial port ttyUSB0
// is the pseudo-terminal `ttyNode`.
std::string Record(int port, const std::string& serial, const std::string& ttyNode = {}) {
  const std::string device = std::string(kUsbRoot).substr(4) + "/1-" + std::to_string(port);
  const std::string interface = device + "/1-" + std::to_string(port) + ":1.0";
  const bool adapter = !ttyNode.empty();
  std::string record =
      "P: " + device +
      "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\nA: busnum=1\\n\nA: devpath=" +
      std::to_string(port) +
      (adapter ? "\\n\nA: idVendor=1a86\\n\nA: idProduct=7523\\n\n"
               : "\\n\nA: idVendor=0403\\n\nA: idProduct=6001\\n\n") +
      "A: bcdDevice=0600\\n\nA: bNumInterfaces= 1\\n\nA: product=" +
      (adapter ? "USB Serial" : "ZEL-VRT USB") + "\\n\nA: serial=" + serial + "\\n\n\nP: " + interface +
      "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n\n";
  if (adapter)
    record += "P: " + interface + "/ttyUSB0/tty/ttyUSB0\nE: DEVNAME=" + ttyNode + "\nE: SUBSYSTEM=tty\n\n";
  return record;
}

std::string UsbDevice(int port) {
  return std::string(kUsbRoot) + "/1-" + std::to_string(port);
}

class Testbed {
 public:
  Testbed() : testbed_(umockdev_testbed_new()) {}
  ~Testbed() { g_object_unref(testbed_); }
  bool Add(const std::string& record) {
    GError* error = nullptr;
    return umockdev_testbed_add_from_string(testbed_, record.c_str(), &error);
  }
  // The kernel's remove events, the deepest device first, then the device
  // goes (umockdev 0.17 sends none of its own).
  void Remove(const std::string& syspath, bool hasTty) {
    if (hasTty) Event(syspath + "/" + Last(syspath) + ":1.0/ttyUSB0/tty/ttyUSB0");
    Event(syspath + "/" + Last(syspath) + ":1.0");
    Event(syspath);
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
    // umockdev 0.17 leaves links of the bus and the class behind, and will
    // not add a device of the same name again while they are there.
    const std::filesystem::path sys = std::filesystem::path(umockdev_testbed_get_root_dir(testbed_)) / "sys";
    for (const char* folder : {"bus", "class"}) {
      std::vector<std::filesystem::path> dangling;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(sys / folder))
        if (entry.is_symlink() && !std::filesystem::exists(entry.path())) dangling.push_back(entry.path());
      for (const auto& link : dangling) std::filesystem::remove(link);
    }
  }

 private:
  static std::string Last(const std::string& path) { return path.substr(path.rfind('/') + 1); }
  void Event(const std::string& syspath) { umockdev_testbed_uevent(testbed_, syspath.c_str(), "remove"); }
  UMockdevTestbed* testbed_;
};

// vpo-identify --watch --verbose, its lines read as they come.
class Watcher {
 public:
  explicit Watcher(std::vector<std::string> environment = {}) {
    // The watcher's own descriptors are counted: it inherits none of this
    // program's (the test beds' sockets among them).
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {VPO_IDENTIFY, "--watch", "--verbose"});
    errFile_ = "/tmp/vpo-watch-bench-" + std::to_string(getpid()) + ".err";
    child_ = std::make_unique<ChildProcess>(argv, errFile_);
  }
  ~Watcher() {
    child_->Signal(SIGTERM);
    child_->Wait();
    unlink(errFile_.c_str());
  }
  // Waits until the watcher says that it listens.
  bool Listening() const {
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      std::ifstream err(errFile_);
      std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
      if (text.find("vpo-identify: watching ") != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // The next line that starts with `event` and has `part` in it; lines
  // before it are passed over.
  bool Saw(const std::string& event, const std::string& part) {
    const auto end = Clock::now() + kDeadline;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      const std::optional<std::string> line = child_->NextLine(std::max(left, 0ms));
      if (!line) return false;
      if (line->starts_with(event + "\t") && line->find(part) != std::string::npos) return true;
    }
  }
  pid_t Pid() const { return child_->Pid(); }

 private:
  std::string errFile_;
  std::unique_ptr<ChildProcess> child_;
};

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

int OpenDescriptors(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}

// User and system time of a process so far, in clock ticks.
long ProcessorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::vector<std::string> fields;
  size_t at = end + 2;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  if (!vpo::test::UnderUmockdevPreload()) return vpo::test::RunAgainUnderUmockdevPreload(argv);
  vpo::bench::Options options;
  if (!vpo::bench::ParseOptions(argc, argv, options)) return 2;
  if (options.header) {
    std::printf("| name | measured | reference |\n");
    std::printf("|---|---|---|\n");
  }

  // A probe and a word read on their own, at real line timing.
  InstrumentSimulator timed;
  timed.SetLineTiming(true);
  timed.Start();
  vpo::FixedPortChooser chooser(timed.Path(), -1);
  vpo::SerialLink link(chooser);
  const double probeMs =
      vpo::bench::MedianMs(options.runs, [&] { Check(link.ProbeInstrument() == 1, "no answer"); });
  const double wordMs =
      vpo::bench::MedianMs(options.runs, [&] { Check(link.ReadInstrumentWord(82) == 1234, "wrong word"); });

  // Adapters with the instrument behind them, added one after another.
  {
    Testbed testbed;
    Watcher watcher;
    Check(watcher.Listening(), "the watcher never listened");
    std::vector<double> ms;
    for (int i = 0; i < options.runs; ++i) {
      const Clock::time_point start = Clock::now();
      Check(testbed.Add(Record(3, "", timed.Path())), "the adapter could not be added");
      Check(watcher.Saw("found", timed.Path()), "the adapter's instrument was not found");
      ms.push_back(Ms(Clock::now() - start));
      testbed.Remove(UsbDevice(3), true);
      Check(watcher.Saw("gone", timed.Path()), "the adapter's instrument did not go");
    }
    char name[160], measured[64], reference[160];
    std::snprintf(
        name, sizeof name,
        "vpo-identify --watch: a USB serial adapter with an instrument (9600 bit/s) added, to its found "
        "line (median of %d; the slowest in brackets)",
        options.runs);
    std::snprintf(measured, sizeof measured, "%.1f ms (%.1f ms)", Percentile(ms, 0.5), Percentile(ms, 1.0));
    std::snprintf(reference, sizeof reference, "%.1f ms: a probe %.1f ms + a word read %.1f ms + 300 ms",
                  probeMs + wordMs + 300, probeMs, wordMs);
    std::printf("| %s | %s | %s |\n", name, measured, reference);
  }
  timed.Stop();

  // Nothing plugged in, no --port: the machine's own device events, outside
  // the test bed.
  {
    Watcher watcher({"-u", "LD_PRELOAD", "-u", "UMOCKDEV_DIR"});
    Check(watcher.Listening(), "the idle watcher never listened");
    std::this_thread::sleep_for(500ms);  // start-up is not idleness
    const long before = ProcessorTicks(watcher.Pid());
    std::this_thread::sleep_for(10s);
    const long ticks = ProcessorTicks(watcher.Pid()) - before;
    const double percent =
        100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / 10.0;
    std::printf(
        "| vpo-identify --watch with no --port: processor time over 10 s with nothing plugged in | %.2f %% "
        "(%ld "
        "clock ticks of 1/%ld s) | 0.1 %% |\n",
        percent, ticks, sysconf(_SC_CLK_TCK));
  }

  // The soak: FTDI devices of the family on two ports by turns, each added
  // and then removed; the removal of one shows when the other comes.
  {
    Testbed testbed;
    Watcher watcher;
    Check(watcher.Listening(), "the soak's watcher never listened");
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(options.soak));
    long kib[3] = {};
    int fds[3] = {};
    const int early = std::min(100, options.soak / 10);
    for (int i = 1; i <= options.soak; ++i) {
      const int port = i % 2 == 0 ? 5 : 7;
      const std::string serial = std::to_string(1000 + i % 2);
      const Clock::time_point start = Clock::now();
      Check(testbed.Add(Record(port, serial)), "the FTDI device could not be added");
      if (!watcher.Saw("found", "ЗЕЛ-ВРТ/" + serial)) {
        Check(false, "an FTDI device was not found");
        break;
      }
      ms.push_back(Ms(Clock::now() - start));
      testbed.Remove(UsbDevice(port), false);
      const int at = i == early ? 0 : i == options.soak / 2 ? 1 : i == options.soak ? 2 : -1;
      if (at >= 0) {
        kib[at] = ResidentKiB(watcher.Pid());
        fds[at] = OpenDescriptors(watcher.Pid());
      }
    }
    std::printf(
        "| vpo-identify --watch: an FTDI device of the family added, to its found line (median of %zu; 99th "
        "percentile, slowest) | %.1f ms (%.1f ms, %.1f ms) | 100 ms |\n",
        ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
    std::printf(
        "| vpo-identify --watch: %d FTDI devices added and removed, the watcher's resident memory and open "
        "descriptors (after %d, half-way, at the end) | %.1f, %.1f, %.1f MiB; %d, %d, %d descriptors | flat "
        "|\n",
        options.soak, early, kib[0] / 1024.0, kib[1] / 1024.0, kib[2] / 1024.0, fds[0], fds[1], fds[2]);
  }
  return ok ? 0 : 1;
}
