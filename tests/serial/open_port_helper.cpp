// A second process for the exclusivity tests.
//
//   serial_open_port_helper PATH               exits 0 when it could open the port, 1 when not
//   serial_open_port_helper --hold PATH...     opens each port as the link does, each on a
//                                              thread of its own, writes "held" to standard
//                                              output when all are open, then waits in reads
//                                              until a signal ends it (exit 1: one not opened)
//   serial_open_port_helper --exclusive PATH   another program's way: a plain open and
//                                              TIOCEXCL; writes "held", then waits for its
//                                              standard input to close
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/serial/serial_port.h"

int main(int argc, char** argv) {
  if (argc == 2) {
    vpo::platform::SerialPort port;
    return port.Open(argv[1]) ? 0 : 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--hold") == 0) {
    const int ports = argc - 2;
    std::mutex mutex;
    std::condition_variable changed;
    int opened = 0, failed = 0;
    std::vector<std::thread> holders;
    for (int i = 2; i < argc; ++i) {
      holders.emplace_back([&, path = argv[i]] {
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
    for (std::thread& holder : holders) holder.join();
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--exclusive") == 0) {
    const int fd = open(argv[2], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;  // leaves the terminal exclusive, as a careless program would
  }
  return 2;
}
