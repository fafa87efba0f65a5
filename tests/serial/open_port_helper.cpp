// A second process for the exclusivity and busy-port tests. It starts as a
// shell starts a program, whatever the test's own signal settings: every
// signal at its default action, none blocked. No core dumps: some tests end
// it with signals that would leave one.
//
//   serial_open_port_helper PATH               exits 0 when it could open the port, 1 when not
//   serial_open_port_helper [--ignore SIGNAL | --handle SIGNAL]... [--fault] --hold PATH...
//                                              opens each port as the link does, each on a
//                                              thread of its own, writes "held" to standard
//                                              output when all are open, then waits in reads
//                                              until a signal ends it (exit 1: one not opened);
//                                              --ignore: SIGNAL (a number) ignored from the
//                                              start; --handle: a handler of its own for it
//                                              that ends the program with status 42;
//                                              --fault: once standard input closes, the main
//                                              thread writes into a read-only page
//   serial_open_port_helper --exclusive PATH   another program's way: a plain open and
//                                              TIOCEXCL; writes "held", then waits for its
//                                              standard input to close
//   serial_open_port_helper --plain PATH       a terminal program's way: a plain open, no
//                                              exclusive use; "held", then waits likewise
//   serial_open_port_helper --nofile N PATH    opens the port as the link does with at most N
//                                              descriptors (RLIMIT_NOFILE), after an open with
//                                              more; writes "opened" or the reason's name and
//                                              text: "busy|the port ..."
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_port.h"

namespace {

void WaitForInputToClose() {
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
}

int Hold(const std::vector<const char*>& paths, bool fault) {
  const int ports = static_cast<int>(paths.size());
  std::mutex mutex;
  std::condition_variable changed;
  int opened = 0, failed = 0;
  std::vector<std::thread> holders;
  for (const char* path : paths) {
    holders.emplace_back([&, path] {
      vpo::platform::SerialPort port;
      const bool ok = port.Open(path);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++(ok ? opened : failed);
      }
      changed.notify_all();
      if (!ok) return;
      vpo::platform::SerialTimeouts timeouts{};
      timeouts.ReadTotalTimeoutMultiplier = 1000;
      port.SetTimeouts(timeouts);
      uint8_t byte = 0;
      uint32_t count = 0;
      while (port.ReadByte(&byte, &count)) {
      }
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return opened + failed == ports; });
    if (failed != 0) _exit(1);
  }
  std::printf("held\n");
  std::fflush(stdout);
  if (fault) {
    WaitForInputToClose();
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
  }
  for (std::thread& holder : holders) holder.join();
  return 1;
}

int OpenPlainly(const char* path, bool exclusive) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || (exclusive && ioctl(fd, TIOCEXCL) != 0)) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  WaitForInputToClose();
  return 0;  // leaves the terminal as it is, exclusive or not, as a careless program would
}

void EndWith42(int) {
  _exit(42);
}

}  // namespace

int main(int argc, char** argv) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
  if (argc == 2) {
    vpo::platform::SerialPort port;
    return port.Open(argv[1]) ? 0 : 1;
  }
  int i = 1;
  bool fault = false;
  for (; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--ignore") == 0) {
      signal(std::atoi(argv[++i]), SIG_IGN);
    } else if (std::strcmp(argv[i], "--handle") == 0) {
      signal(std::atoi(argv[++i]), EndWith42);
    } else if (std::strcmp(argv[i], "--fault") == 0) {
      fault = true;
    } else {
      break;
    }
  }
  if (argc - i >= 2 && std::strcmp(argv[i], "--hold") == 0)
    return Hold(std::vector<const char*>(argv + i + 1, argv + argc), fault);
  if (argc == 3 && std::strcmp(argv[1], "--exclusive") == 0) return OpenPlainly(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) return OpenPlainly(argv[2], false);
  if (argc == 4 && std::strcmp(argv[1], "--nofile") == 0) {
    vpo::platform::SerialPort port;
    // Once with descriptors to spare: UBSan checks a dynamic type through a
    // pipe the first time it meets it, which no descriptor left would fail.
    port.Open(argv[3]);
    port.Close();
    const rlimit limit{std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[2], nullptr, 10)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    const bool opened = port.Open(argv[3]);
    const vpo::platform::Failure& failure = port.LastFailure();
    const std::string said = opened
                                 ? std::string("opened")
                                 : std::string(vpo::platform::FailureName(failure.kind)) + "|" + failure.text;
    return write(STDOUT_FILENO, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 2;
  }
  return 2;
}
