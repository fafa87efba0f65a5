// Terminal devices told apart by the kernel's tables in /proc and /sys.
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/serial/system_files.h"
#include "platform/serial/tty_device_check.h"

namespace vpo::platform {
namespace {

// True only when the whole text is one number that fits T; trailing text, an empty string or an
// overflowing value makes it false, so a line with an odd column is skipped rather than half read.
template <typename T>
bool Number(std::string_view text, T* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "64-111" or "0".
bool MinorRange(std::string_view text, unsigned* first, unsigned* last) {
  // A single number is a range of one: "0" gives first 0 and last 0, and "64-111" gives 64 and
  // 111.
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!Number(text, first)) return false;
    *last = *first;
    return true;
  }
  return Number(text.substr(0, dash), first) && Number(text.substr(dash + 1), last);
}

// The message for a Refused terminal: the driver's type is checked first, and the device path only
// when no type matches.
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

// The name of the sysfs subsystem of a character device: "" when sysfs has
// no entry for it (a pseudo-terminal slave).
Result<std::string> SysfsSubsystem(dev_t device) {
  Result<std::string> name;
  const std::string link =
      "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem";
  char target[512];
  // readlink writes no terminating zero, so only the n bytes it returns are used.
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n < 0) {
    // ENOENT or ENOTDIR means sysfs has no entry for the number, which leaves the empty name; any
    // other error is a failure.
    if (errno != ENOENT && errno != ENOTDIR) name.failure = CheckFailure(link, errno);
    return name;
  }
  const std::string_view path(target, static_cast<size_t>(n));
  // Only the last part of the link target counts: a target ending in "/class/tty" gives "tty".
  const size_t slash = path.rfind('/');
  name.value = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  return name;
}

}  // namespace

TtyVerdict ClassifyTty(unsigned major, unsigned minor, std::string_view ttyDrivers,
                       std::string_view sysfsSubsystem) {
  // Lines: name, device path, major, minor or minor range, type.
  for (std::string_view line : TextLines(ttyDrivers)) {
    const std::vector<std::string_view> words = TextWords(line);
    if (words.size() < 5) continue;
    // Columns are counted from the end of the line (path, major, minor range, type), so the
    // leading name column may span more than one word.
    const size_t n = words.size();
    unsigned driverMajor = 0, first = 0, last = 0;
    if (!Number(words[n - 3], &driverMajor) || !MinorRange(words[n - 2], &first, &last)) continue;
    // The first line whose major matches and whose range covers the minor decides; later lines are
    // never consulted.
    if (driverMajor != major || minor < first || minor > last) continue;

    const std::string_view type = words[n - 1];
    // A sysfs entry outside the tty subsystem outweighs the drivers table.
    if (!sysfsSubsystem.empty() && sysfsSubsystem != "tty")
      return {TtyKind::NotATerminal, "a device of the " + std::string(sysfsSubsystem) + " subsystem"};
    // "serial" counts only with a sysfs entry; without one it falls to NotATerminal below, while
    // pty:slave needs none.
    if (type == "serial" && !sysfsSubsystem.empty()) return {TtyKind::SerialLine, "a serial port"};
    if (type == "pty:slave") return {TtyKind::PseudoTerminal, "a pseudo-terminal"};
    if (sysfsSubsystem.empty())
      return {TtyKind::NotATerminal, "a device that sysfs does not list as a terminal"};
    return {TtyKind::Refused, WhatTerminal(type, words[n - 4])};
  }
  // No driver owns the number, but the subsystem still names the device in the message.
  if (!sysfsSubsystem.empty() && sysfsSubsystem != "tty")
    return {TtyKind::NotATerminal, "a device of the " + std::string(sysfsSubsystem) + " subsystem"};
  return {TtyKind::NotATerminal, "not a terminal device"};
}

Result<TtyVerdict> ClassifyTtyDevice(dev_t device) {
  Result<TtyVerdict> verdict;
  // Both tables are read before either result is checked, and a drivers failure is reported ahead
  // of a sysfs one.
  const Result<std::string> drivers = ReadSystemFile("/proc/tty/drivers");
  const Result<std::string> subsystem = SysfsSubsystem(device);
  if (drivers.failure || subsystem.failure) {
    verdict.failure = drivers.failure ? drivers.failure : subsystem.failure;
    return verdict;
  }
  verdict.value = ClassifyTty(major(device), minor(device), drivers.value, subsystem.value);
  return verdict;
}

}  // namespace vpo::platform
