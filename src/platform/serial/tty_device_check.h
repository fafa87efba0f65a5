#pragma once
// Linux only (the serial port's Linux backend and its tests): what a
// character device is, decided from its device number before anything opens
// it (who uses a terminal: terminal_users.h).
//
// Opening a character device runs its driver, and some drivers act on the
// open alone (a watchdog starts counting, /dev/ptmx makes a new
// pseudo-terminal). So the port is opened only when the kernel's own tables
// say it is a serial line or a pseudo-terminal: its number belongs to a tty
// driver of type "serial" or "pty:slave" in /proc/tty/drivers, and sysfs, when
// it has an entry for the number, puts it in the tty subsystem (pseudo-
// terminal slaves have no sysfs entry).

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace vpo::platform {

enum class TtyKind {
  NotATerminal,    // no tty driver owns the number, or sysfs says it is something else
  SerialLine,      // a serial port: UART, USB serial adapter, modem
  PseudoTerminal,  // the device side of a pseudo-terminal
  Refused,         // a terminal that is no serial line: /dev/tty, consoles, /dev/ptmx
};

struct TtyVerdict {
  TtyKind kind = TtyKind::NotATerminal;
  std::string what;  // what the device is, for messages ("a virtual console")
};

// The decision itself, from the text of /proc/tty/drivers and the name of the
// sysfs subsystem of /sys/dev/char/MAJOR:MINOR ("" when there is no entry).
TtyVerdict ClassifyTty(unsigned major, unsigned minor, std::string_view ttyDrivers,
                       std::string_view sysfsSubsystem);

// The same for this machine's tables; kind CheckFailed when they cannot be
// read (no descriptor left, /proc not mounted).
Result<TtyVerdict> ClassifyTtyDevice(dev_t device);

}  // namespace vpo::platform
