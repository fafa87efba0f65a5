// UUCP lock files of terminal programs.
#include "platform/serial/uucp_lock.h"

#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/serial/system_files.h"

namespace vpo::platform {

namespace {

constexpr long kPidLimit = 4194304;  // the kernel's highest possible PID, PID_MAX_LIMIT

}  // namespace

bool ParseLockPid(std::string_view content, long* pid) {
  // ASCII: "      4242\n" as HDB UUCP writes it, blanks before the number
  // and a blank or a line end after it (some programs add their name).
  std::string_view text = content;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  long number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  const bool ended = end == text.data() + text.size() || *end == ' ' || *end == '\t' || *end == '\n';
  if (ec == std::errc() && ended && number > 0 && number <= kPidLimit) {
    *pid = number;
    return true;
  }
  // Binary: the int itself, as older tools wrote it.
  int binary = 0;
  if (content.size() != sizeof binary) return false;
  std::memcpy(&binary, content.data(), sizeof binary);
  if (binary <= 0 || binary > kPidLimit) return false;  // four bytes of text, such as "abc\n"
  *pid = binary;
  return true;
}

std::vector<std::string> LockFileNames(const std::vector<std::string>& names, const struct stat& node) {
  std::vector<std::string> files;
  for (std::string name : names) {
    std::replace(name.begin(), name.end(), '/', '_');
    std::string file = "LCK.." + name;
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
  }
  char systemV[48];
  std::snprintf(systemV, sizeof systemV, "LK.%03u.%03u.%03u", major(node.st_dev), major(node.st_rdev),
                minor(node.st_rdev));
  files.emplace_back(systemV);
  return files;
}

Result<PortLock> LiveLock(const std::vector<std::string>& lockNames,
                          const std::vector<std::string>& lockDirs) {
  Result<PortLock> lock;
  for (const std::string& dir : lockDirs) {
    for (const std::string& name : lockNames) {
      const std::string file = dir + "/" + name;
      bool missing = false;
      Result<std::string> content = ReadSystemFile(file, &missing);
      if (content.failure) return {{}, std::move(content.failure)};
      long pid = 0;
      if (missing || !ParseLockPid(content.value, &pid) || pid == getpid()) continue;
      // Alive, whoever's it is (EPERM: another user's).
      if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
        lock.value = {pid, file};
        return lock;
      }
    }
  }
  return lock;
}

}  // namespace vpo::platform
