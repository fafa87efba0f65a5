#pragma once
// Linux only (the serial port's Linux backend and its tests): who uses a
// terminal, from one walk over the processes under a /proc root, as fuser
// finds them: the sessions whose controlling terminal it is (the status line
// of each process) and the processes that have it open (the device number
// behind each descriptor link in /proc/PID/fd).
//
// The walk sees what this user may see. The open files of another user's
// process are closed to a normal user, and /proc mounted with hidepid hides
// the processes themselves; the walk goes on without them and says so. A
// walk that cannot be completed at all (no descriptor left, /proc unreadable,
// an entry that is there and cannot be read) gives a failure instead: what
// it could not look at is then not known to be free.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

// The fields of /proc/PID/stat that the walk needs.
struct ProcessStat {
  std::string name;  // the command name, as the kernel keeps it (at most 15 bytes)
  long session = 0;
  unsigned long ttyNr = 0;  // the controlling terminal, encoded as the kernel prints it; 0: none
  unsigned long flags = 0;
};

// The fields of a /proc/PID/stat line; false when the text is no such line.
bool ParseProcStat(std::string_view stat, ProcessStat* fields);

// The device number of a controlling terminal from its tty_nr: major in bits
// 8-19, minor in bits 0-7 and 20-31 (/dev/pts/256 and above need the high
// bits).
dev_t DecodeTtyNr(unsigned long ttyNr);

// A process that has the terminal in use.
struct TerminalUser {
  long pid = 0;
  std::string name;  // its command name
};

struct TerminalUsers {
  // A process whose controlling terminal it is, with its session; pid 0 when
  // no process that the walk saw has it so.
  long controllingPid = 0;
  long controllingSession = 0;
  // Other processes that have it open, in /proc order. Neither this process
  // nor, for a pseudo-terminal, a process that holds its master: that is the
  // far end of the line (a terminal emulator, the instrument simulator), not
  // a user of the device.
  std::vector<TerminalUser> others;
  // What the walk could not see ("" when it saw every process): a user of
  // the terminal may hide there.
  std::string unseen;
  // Kind CheckFailed when the walk could not be completed; nothing above
  // is known then.
  Failure failure;
};

// The users of the terminal `device`; `ptyIndex` is its number under
// /dev/pts for a pseudo-terminal, -1 for any other device. Thread-safe:
// threads that ask at the same moment share one walk over `procRoot` that
// began after they asked.
TerminalUsers UsersOfTerminal(dev_t device, long ptyIndex, const std::string& procRoot = "/proc");

}  // namespace vpo::platform
