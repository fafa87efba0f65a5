#pragma once
// Running vpo-identify in a mount namespace of its own, where the test says
// what the system is: its /dev (the test's links to pseudo-terminals, and the
// real /dev/pts), its /sys/class/tty, the kernel's console as /proc/cmdline
// and /proc/consoles tell it, and the lock folders of terminal programs. The
// machine's own ports are out of reach whatever the program looks for.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vpo::test {

struct PrivateSystem {
  std::filesystem::path dev;     // becomes /dev; must hold an empty folder pts
  std::filesystem::path sysTty;  // becomes /sys/class/tty
  std::filesystem::path proc;    // its files cmdline and consoles become /proc's
  std::filesystem::path lock;    // becomes /run/lock (and so /var/lock); empty: the machine's
};

// Runs `argv` there, its standard output and error kept apart. nullopt when
// no namespace can be had.
inline std::optional<CliRun> RunInPrivateSystem(const PrivateSystem& system, std::vector<std::string> argv) {
  const std::string outFile = TempFile("private_out");
  const std::string errFile = TempFile("private_err");
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string pts = (system.dev / "pts").string(), devDir = system.dev.string(),
                    sysDir = system.sysTty.string(), cmdline = (system.proc / "cmdline").string(),
                    consoles = (system.proc / "consoles").string(), lock = system.lock.string();
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const std::string uidMap = "0 " + std::to_string(uid) + " 1", gidMap = "0 " + std::to_string(gid) + " 1";

  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls from here to the exec: the test has threads.
    const auto write = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      if (::write(fd, text.data(), text.size()) < 0) _exit(77);
      close(fd);
    };
    if (unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace of its own gives the right to mount.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
      write("/proc/self/setgroups", "deny");
      write("/proc/self/uid_map", uidMap);
      write("/proc/self/gid_map", gidMap);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("/dev/pts", pts.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(devDir.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(sysDir.c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr) != 0 ||
        mount(cmdline.c_str(), "/proc/cmdline", nullptr, MS_BIND, nullptr) != 0 ||
        mount(consoles.c_str(), "/proc/consoles", nullptr, MS_BIND, nullptr) != 0 ||
        (!lock.empty() && mount(lock.c_str(), "/run/lock", nullptr, MS_BIND, nullptr) != 0))
      _exit(77);
    const int out = open(outFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const int err = open(errFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(77);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  CliRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(outFile);
  run.err = Slurp(errFile);
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  if (run.status == 77) return std::nullopt;
  return run;
}

// A tree of the test's own for PrivateSystem: ROOT/dev with its pts folder,
// ROOT/class-tty, ROOT/proc with a kernel command line and console list that
// name no serial console, ROOT/lock; removed with the object.
class SystemTree {
 public:
  explicit SystemTree(const std::string& name)
      : root_(std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    for (const char* dir : {"dev/pts", "class-tty", "proc", "lock", "devices"})
      std::filesystem::create_directories(root_ / dir);
    Proc("cmdline", "quiet\n");
    Proc("consoles", "");
  }
  ~SystemTree() { std::filesystem::remove_all(root_); }
  SystemTree(const SystemTree&) = delete;
  SystemTree& operator=(const SystemTree&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  PrivateSystem System(bool ownLocks = false) const {
    return {root_ / "dev", root_ / "class-tty", root_ / "proc",
            ownLocks ? root_ / "lock" : std::filesystem::path()};
  }
  void Proc(const std::string& file, const std::string& text) const {
    std::ofstream(root_ / "proc" / file) << text;
  }

  // A terminal as sysfs shows it (with a `device` link when there is
  // hardware behind it, and the serial core's port type when given), and its
  // node in /dev: a link to `node`.
  void Terminal(const std::string& name, const std::string& node, bool hardware,
                const std::string& type = {}) const {
    const std::filesystem::path own = root_ / "devices" / name;
    std::filesystem::create_directories(own / "tty" / name);
    if (hardware) std::filesystem::create_directory_symlink(own, own / "tty" / name / "device");
    if (!type.empty()) std::ofstream(own / "tty" / name / "type") << type << "\n";
    std::filesystem::create_directory_symlink(own / "tty" / name, root_ / "class-tty" / name);
    std::filesystem::create_symlink(node, root_ / "dev" / name);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace vpo::test
