// Who uses a terminal: one walk over /proc, shared by the threads that ask
// at the same moment.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/serial/system_files.h"
#include "platform/serial/terminal_users.h"

namespace vpo::platform {
namespace {

constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD among the flags of /proc/PID/stat
constexpr unsigned kMemoryDevices = 1;               // /dev/null, /dev/zero, /dev/urandom: in every process
const dev_t kPtyMultiplexer = makedev(5, 2);         // /dev/ptmx: what a pseudo-terminal master is open on

template <typename T>
bool Number(std::string_view text, T* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The process has ended since it was listed.
bool Gone(int error) {
  return error == ENOENT || error == ESRCH;
}

// Closed to this user: another user's process, or one that made itself
// undumpable.
bool ClosedToUs(int error) {
  return error == EACCES || error == EPERM;
}

// Reads at most `size` bytes of the file `path` under the directory `dir`:
// the count, or -1 with errno set.
ssize_t ReadAt(int dir, const char* path, char* buffer, size_t size) {
  const int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  close(fd);
  errno = error;
  return n;
}

// What one walk found.
struct TerminalUse {
  struct Process {
    long pid = 0;
    long session = 0;
    dev_t controllingTerminal = 0;  // 0: none
    std::string name;
  };
  struct OpenDevice {
    long pid = 0;
    dev_t device = 0;
  };
  struct PtyMaster {
    long pid = 0;
    long index = -1;  // -1: the kernel does not say which pseudo-terminal
  };
  // Only the processes that have a controlling terminal or a device open.
  std::vector<Process> processes;
  std::vector<OpenDevice> devices;  // character devices open, but the memory devices
  std::vector<PtyMaster> masters;
  size_t closedProcesses = 0;  // processes whose status or open files were closed to us
  std::string hiddenBy;        // the hidepid option of /proc, when it hides processes
  Failure failure;
};

class Walk {
 public:
  explicit Walk(const std::string& root) : root_(root) {}

  TerminalUse Run() {
    const int proc = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
      Fail(root_, errno);
      return std::move(use_);
    }
    DIR* dir = fdopendir(proc);
    if (dir == nullptr) {
      Fail(root_, errno);
      close(proc);
      return std::move(use_);
    }
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) Fail(root_, errno);
        break;
      }
      long pid = 0;
      if (!Number(std::string_view(entry->d_name), &pid) || pid <= 0) continue;
      if (!LookAt(proc, pid)) break;
    }
    closedir(dir);  // also closes `proc`
    if (!use_.failure) HidingOption();
    return std::move(use_);
  }

 private:
  bool Fail(const std::string& what, int error) {
    use_.failure = CheckFailure(what, error);
    return false;
  }

  // One process: its status line, then its open files. False when the walk
  // must stop.
  bool LookAt(int proc, long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "%ld/stat", pid);
    char text[1024];
    const ssize_t n = ReadAt(proc, path, text, sizeof text);
    if (n < 0) {
      if (Gone(errno)) return true;
      if (ClosedToUs(errno)) {
        ++use_.closedProcesses;
        return true;
      }
      return Fail(root_ + "/" + path, errno);
    }
    ProcessStat stat;
    if (!ParseProcStat(std::string_view(text, static_cast<size_t>(n)), &stat)) {
      use_.failure = {FailureKind::CheckFailed, root_ + "/" + path + ": not the status line of a process"};
      return false;
    }
    if (stat.flags & kKernelThread) return true;  // no files, no terminal

    const size_t devicesBefore = use_.devices.size() + use_.masters.size();
    if (!OpenFiles(proc, pid)) return false;
    if (stat.ttyNr != 0 || use_.devices.size() + use_.masters.size() != devicesBefore)
      use_.processes.push_back({pid, stat.session, stat.ttyNr != 0 ? DecodeTtyNr(stat.ttyNr) : 0, stat.name});
    return true;
  }

  // The character devices that `pid` has open.
  bool OpenFiles(int proc, long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "%ld/fd", pid);
    const int fdDir = openat(proc, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) {
      if (Gone(errno)) return true;
      if (ClosedToUs(errno)) {
        ++use_.closedProcesses;
        return true;
      }
      return Fail(root_ + "/" + path, errno);
    }
    DIR* dir = fdopendir(fdDir);
    if (dir == nullptr) {
      const int error = errno;
      close(fdDir);
      return Fail(root_ + "/" + path, error);
    }
    bool going = true;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0 && ClosedToUs(errno)) {
          ++use_.closedProcesses;
        } else if (errno != 0 && !Gone(errno)) {
          going = Fail(root_ + "/" + path, errno);
        }
        break;
      }
      long fd = 0;
      if (!Number(std::string_view(entry->d_name), &fd)) continue;
      // What the descriptor is open on, from the attributes the kernel has
      // at hand: a file on a network or FUSE file system is not asked.
      struct statx target {};
      if (statx(fdDir, entry->d_name, AT_STATX_DONT_SYNC, STATX_TYPE, &target) != 0) {
        if (Gone(errno)) continue;  // closed meanwhile
        if (ClosedToUs(errno)) {    // it has just become another user's (a set-user-ID program)
          ++use_.closedProcesses;
        } else {
          going = Fail(root_ + "/" + path + "/" + entry->d_name, errno);
        }
        break;
      }
      if (!S_ISCHR(target.stx_mode) || target.stx_rdev_major == kMemoryDevices) continue;
      const dev_t device = makedev(target.stx_rdev_major, target.stx_rdev_minor);
      if (device == kPtyMultiplexer) {
        long index = -1;
        if (!PtyIndex(proc, pid, fd, &index)) {
          going = false;
          break;
        }
        use_.masters.push_back({pid, index});
      } else {
        use_.devices.push_back({pid, device});
      }
    }
    closedir(dir);
    return going;
  }

  // Which pseudo-terminal the master open on descriptor `fd` belongs to, as
  // the kernel says in the descriptor's fdinfo; -1 when it does not say.
  bool PtyIndex(int proc, long pid, long fd, long* index) {
    char path[80];
    std::snprintf(path, sizeof path, "%ld/fdinfo/%ld", pid, fd);
    char text[512];
    const ssize_t n = ReadAt(proc, path, text, sizeof text - 1);
    if (n < 0) return Gone(errno) || ClosedToUs(errno) || Fail(root_ + "/" + path, errno);
    const std::string_view info(text, static_cast<size_t>(n));
    constexpr std::string_view kKey = "tty-index:";
    const size_t at = info.find(kKey);
    if (at == std::string_view::npos) return true;
    const std::vector<std::string_view> words = TextWords(info.substr(at + kKey.size()));
    if (words.empty() || !Number(words[0], index)) *index = -1;
    return true;
  }

  // The hidepid option of the proc file system at the root, when it hides
  // other users' processes from this one.
  void HidingOption() {
    if (geteuid() == 0) return;  // root sees every process whatever the option
    bool missing = false;
    const Result<std::string> mounts = ReadSystemFile(root_ + "/self/mountinfo", &missing);
    if (mounts.failure) {
      use_.failure = mounts.failure;
      return;
    }
    std::string& option = use_.hiddenBy;
    // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [TAGS] - TYPE SOURCE SUPEROPTIONS"
    for (std::string_view line : TextLines(mounts.value)) {
      const std::vector<std::string_view> fields = TextWords(line);
      const auto dash = std::find(fields.begin(), fields.end(), "-");
      if (fields.size() < 6 || fields[4] != root_ || fields.end() - dash < 4 || dash[1] != "proc") continue;
      option.clear();  // the latest mount on the root is the one in force
      std::string_view rest = dash[3];
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (one.starts_with("hidepid=") && one != "hidepid=0" && one != "hidepid=off") option = one;
      }
    }
  }

  std::string root_;
  TerminalUse use_;
};

// Threads that open ports at the same moment (vpo-identify --all) share a
// walk instead of making one each, so that the cost does not grow with the
// number of ports. A caller only takes a walk that began after it asked: the
// answer is as fresh as a walk of its own.
class SharedWalks {
 public:
  std::shared_ptr<const TerminalUse> Fresh(const std::string& procRoot) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t needed = started_ + 1;  // the next walk to begin
    while (finished_ < needed) {
      if (running_) {
        done_.wait(lock);
        continue;
      }
      running_ = true;
      const uint64_t walk = ++started_;
      lock.unlock();
      std::shared_ptr<const TerminalUse> use;
      try {
        use = std::make_shared<const TerminalUse>(Walk(procRoot).Run());
      } catch (...) {
        lock.lock();
        running_ = false;
        done_.notify_all();
        throw;
      }
      lock.lock();
      latest_ = std::move(use);
      finished_ = walk;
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
  std::shared_ptr<const TerminalUse> latest_;
};

std::shared_ptr<const TerminalUse> FreshTerminalUse(const std::string& procRoot) {
  static std::mutex mutex;
  static std::map<std::string, SharedWalks> walks;  // by /proc root; entries are never removed
  SharedWalks* shared = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    shared = &walks[procRoot];
  }
  return shared->Fresh(procRoot);
}

std::string Unseen(const TerminalUse& use) {
  std::string unseen;
  if (use.closedProcesses != 0)
    unseen = "the open files of " + std::to_string(use.closedProcesses) +
             (use.closedProcesses == 1 ? " process" : " processes") + " could not be looked at" +
             (geteuid() == 0 ? " (closed even to root, as in a container)"
                             : " (other users' processes, which only root may look into)");
  if (!use.hiddenBy.empty())
    unseen += (unseen.empty() ? "" : "; ") + std::string("/proc is mounted with ") + use.hiddenBy +
              ", which hides other users' processes";
  return unseen;
}

}  // namespace

bool ParseProcStat(std::string_view stat, ProcessStat* fields) {
  // "pid (comm) state ppid pgrp session tty_nr tpgid flags ..."; comm may
  // hold anything, so the fields are counted from its last closing
  // parenthesis.
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  const std::vector<std::string_view> words = TextWords(stat.substr(close + 1));
  if (words.size() < 7) return false;
  long session = 0;
  long tty = 0;  // printed as a signed int: a minor of 2^19 and above makes it negative
  unsigned long flags = 0;
  if (!Number(words[3], &session) || !Number(words[4], &tty) || !Number(words[6], &flags)) return false;
  fields->name = std::string(stat.substr(open + 1, close - open - 1));
  fields->session = session;
  fields->ttyNr = static_cast<unsigned long>(static_cast<unsigned int>(tty));
  fields->flags = flags;
  return true;
}

dev_t DecodeTtyNr(unsigned long ttyNr) {
  return makedev(static_cast<unsigned>((ttyNr >> 8) & 0xFFF),
                 static_cast<unsigned>((ttyNr & 0xFF) | ((ttyNr >> 12) & 0xFFF00)));
}

TerminalUsers UsersOfTerminal(dev_t device, long ptyIndex, const std::string& procRoot) {
  // Called at every open of a port.
  const std::shared_ptr<const TerminalUse> use = FreshTerminalUse(procRoot);
  TerminalUsers users;
  if (use->failure) {
    users.failure = use->failure;
    return users;
  }
  const long self = getpid();
  const auto name = [&](long pid) {
    for (const TerminalUse::Process& process : use->processes)
      if (process.pid == pid) return process.name;
    return std::string();
  };
  for (const TerminalUse::Process& process : use->processes) {
    if (process.controllingTerminal != device) continue;
    users.controllingPid = process.pid;
    users.controllingSession = process.session;
    break;
  }
  for (const TerminalUse::OpenDevice& open : use->devices) {
    if (open.device != device || open.pid == self) continue;
    const bool farEnd =
        ptyIndex >= 0 && std::any_of(use->masters.begin(), use->masters.end(),
                                     [&](const auto& m) { return m.pid == open.pid && m.index == ptyIndex; });
    const bool listed = std::any_of(users.others.begin(), users.others.end(),
                                    [&](const TerminalUser& user) { return user.pid == open.pid; });
    if (!farEnd && !listed) users.others.push_back({open.pid, name(open.pid)});
  }
  users.unseen = Unseen(*use);
  return users;
}

}  // namespace vpo::platform
