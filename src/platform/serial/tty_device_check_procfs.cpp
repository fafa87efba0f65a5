// Terminal devices told apart by the kernel's tables in /proc and /sys.
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/serial/tty_device_check.h"

namespace vpo::platform {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

template <typename T>
bool Number(std::string_view text, T* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "64-111" or "0".
bool MinorRange(std::string_view text, unsigned* first, unsigned* last) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!Number(text, first)) return false;
    *last = *first;
    return true;
  }
  return Number(text.substr(0, dash), first) && Number(text.substr(dash + 1), last);
}

std::string WhatTerminal(std::string_view type, std::string_view path) {
  if (type == "system:/dev/tty") return "the controlling terminal /dev/tty";
  if (type == "system:console") return "the system console";
  if (type == "system:vtmaster") return "the current virtual console";
  if (type == "console") return "a virtual console";
  if (type == "pty:master") return "the master side of a pseudo-terminal";
  if (path == "/dev/ptmx")
    return "the pseudo-terminal multiplexer /dev/ptmx, which makes a new pseudo-terminal";
  return "a terminal of type \"" + std::string(type) + "\", not a serial line";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SysfsSubsystem(dev_t device) {
  const std::string link =
      "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem";
  char target[512];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  const std::string_view path(target, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

TtyVerdict ClassifyTty(unsigned major, unsigned minor, std::string_view ttyDrivers,
                       std::string_view sysfsSubsystem) {
  // Lines: name, device path, major, minor or minor range, type.
  while (!ttyDrivers.empty()) {
    const size_t end = ttyDrivers.find('\n');
    const std::string_view line = ttyDrivers.substr(0, end);
    ttyDrivers.remove_prefix(end == std::string_view::npos ? ttyDrivers.size() : end + 1);
    const std::vector<std::string_view> words = Words(line);
    if (words.size() < 5) continue;
    const size_t n = words.size();
    unsigned driverMajor = 0, first = 0, last = 0;
    if (!Number(words[n - 3], &driverMajor) || !MinorRange(words[n - 2], &first, &last)) continue;
    if (driverMajor != major || minor < first || minor > last) continue;

    const std::string_view type = words[n - 1];
    if (!sysfsSubsystem.empty() && sysfsSubsystem != "tty")
      return {TtyKind::NotATerminal, "a device of the " + std::string(sysfsSubsystem) + " subsystem"};
    if (type == "serial" && !sysfsSubsystem.empty()) return {TtyKind::SerialLine, "a serial port"};
    if (type == "pty:slave") return {TtyKind::PseudoTerminal, "a pseudo-terminal"};
    if (sysfsSubsystem.empty())
      return {TtyKind::NotATerminal, "a device that sysfs does not list as a terminal"};
    return {TtyKind::Refused, WhatTerminal(type, words[n - 4])};
  }
  if (!sysfsSubsystem.empty() && sysfsSubsystem != "tty")
    return {TtyKind::NotATerminal, "a device of the " + std::string(sysfsSubsystem) + " subsystem"};
  return {TtyKind::NotATerminal, "not a terminal device"};
}

TtyVerdict ClassifyTtyDevice(dev_t device) {
  const std::string drivers = ReadFile("/proc/tty/drivers");
  if (drivers.empty())
    return {TtyKind::NotATerminal, "not known to be a terminal (/proc/tty/drivers unreadable)"};
  return ClassifyTty(major(device), minor(device), drivers, SysfsSubsystem(device));
}

bool ParseProcStat(std::string_view stat, long* session, unsigned long* ttyNr) {
  // "pid (comm) state ppid pgrp session tty_nr ..."; comm may hold anything,
  // so the fields are counted from its closing parenthesis.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return false;
  const std::vector<std::string_view> fields = Words(stat.substr(close + 1));
  if (fields.size() < 5) return false;
  long tty = 0;
  if (!Number(fields[3], session) || !Number(fields[4], &tty)) return false;
  *ttyNr = static_cast<unsigned long>(static_cast<unsigned int>(tty));
  return true;
}

namespace {

// A process that has a controlling terminal, and the terminal's number.
struct TerminalOwner {
  unsigned major = 0;
  unsigned minor = 0;
  TtyOwner owner;
};

// One pass over the processes under `procRoot`, in directory order.
std::vector<TerminalOwner> ScanTerminalOwners(const std::string& procRoot) {
  // Plain system calls and a buffer on the stack: a desktop runs some
  // hundreds of processes.
  std::vector<TerminalOwner> owners;
  const int proc = open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return owners;
  DIR* dir = fdopendir(proc);
  if (dir == nullptr) {
    close(proc);
    return owners;
  }
  while (const dirent* entry = readdir(dir)) {
    long pid = 0;
    if (!Number(std::string_view(entry->d_name), &pid) || pid <= 0) continue;
    char path[32];
    std::snprintf(path, sizeof path, "%ld/stat", pid);
    const int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[1024];
    const ssize_t n = read(fd, stat, sizeof stat);
    close(fd);
    long session = 0;
    unsigned long ttyNr = 0;
    if (n <= 0 || !ParseProcStat(std::string_view(stat, static_cast<size_t>(n)), &session, &ttyNr) ||
        ttyNr == 0)
      continue;
    // tty_nr: minor bits 0-7 and 20-31, major bits 8-19.
    owners.push_back({static_cast<unsigned>((ttyNr >> 8) & 0xFFF),
                      static_cast<unsigned>((ttyNr & 0xFF) | ((ttyNr >> 12) & 0xFFF00)),
                      {pid, session}});
  }
  closedir(dir);  // also closes `proc`
  return owners;
}

// Threads that open ports at the same moment (vpo-identify --all) share a
// pass over /proc instead of making one each, so that the cost does not grow
// with the number of ports. A caller only takes a pass that began after it
// asked: the answer is as fresh as a pass of its own.
class SharedScans {
 public:
  std::shared_ptr<const std::vector<TerminalOwner>> Fresh(const std::string& procRoot) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t needed = started_ + 1;  // the next pass to begin
    while (finished_ < needed) {
      if (running_) {
        done_.wait(lock);
        continue;
      }
      running_ = true;
      const uint64_t pass = ++started_;
      lock.unlock();
      std::shared_ptr<const std::vector<TerminalOwner>> owners;
      try {
        owners = std::make_shared<const std::vector<TerminalOwner>>(ScanTerminalOwners(procRoot));
      } catch (...) {
        lock.lock();
        running_ = false;
        done_.notify_all();
        throw;
      }
      lock.lock();
      latest_ = std::move(owners);
      finished_ = pass;
      running_ = false;
      done_.notify_all();
    }
    return latest_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  uint64_t started_ = 0;
  uint64_t finished_ = 0;
  bool running_ = false;
  std::shared_ptr<const std::vector<TerminalOwner>> latest_;
};

std::shared_ptr<const std::vector<TerminalOwner>> FreshTerminalOwners(const std::string& procRoot) {
  static std::mutex mutex;
  static std::map<std::string, SharedScans> scans;  // by /proc root; entries are never removed
  SharedScans* shared = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    shared = &scans[procRoot];
  }
  return shared->Fresh(procRoot);
}

}  // namespace

TtyOwner ControllingProcessOf(dev_t device, const std::string& procRoot) {
  // Called at every open of a port.
  const std::shared_ptr<const std::vector<TerminalOwner>> owners = FreshTerminalOwners(procRoot);
  for (const TerminalOwner& owner : *owners)
    if (owner.major == major(device) && owner.minor == minor(device)) return owner.owner;
  return {};
}

}  // namespace vpo::platform
