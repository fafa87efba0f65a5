#pragma once
// Linux only: UUCP lock files, by which terminal programs (minicom, picocom
// and older tools) say that a port is theirs: a file LCK..NAME (or, in the
// System V form, LK.FFF.MMM.NNN from the device numbers) in /var/lock or
// /run/lock that holds the program's PID, as ASCII text or as a binary int.
// A lock whose program has ended is stale: it is ignored and left where it
// is, for the program that made it or the system's clean-up to remove.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

// The PID in the text of a lock file; false when it holds none.
bool ParseLockPid(std::string_view content, long* pid);

// The lock file names of a terminal known by `names` (see TerminalNames),
// whose node `node` is: LCK..NAME for each name ("/" written as "_"), and
// the System V form.
std::vector<std::string> LockFileNames(const std::vector<std::string>& names, const struct stat& node);

struct PortLock {
  long pid = 0;      // 0: no lock of a live process
  std::string file;  // the lock file
};

// The first lock of `lockNames` in `lockDirs` whose PID is a live process
// other than this one. Kind CheckFailed when a lock file is there and cannot
// be read.
Result<PortLock> LiveLock(const std::vector<std::string>& lockNames,
                          const std::vector<std::string>& lockDirs = {"/var/lock", "/run/lock"});

}  // namespace vpo::platform
