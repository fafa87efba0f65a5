// A second process for the exclusivity tests.
//
//   serial_open_port_helper PATH               exits 0 when it could open the port, 1 when not
//   serial_open_port_helper --hold PATH        opens the port as the link does, writes "held"
//                                              to standard output, then waits in reads until
//                                              a signal ends it (exit 1: not opened)
//   serial_open_port_helper --exclusive PATH   another program's way: a plain open and
//                                              TIOCEXCL; writes "held", then waits for its
//                                              standard input to close
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/serial_port.h"

int main(int argc, char** argv) {
  if (argc == 2) {
    vpo::platform::SerialPort port;
    return port.Open(argv[1]) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
    vpo::platform::SerialPort port;
    if (!port.Open(argv[2])) return 1;
    vpo::platform::SerialTimeouts timeouts{};
    timeouts.ReadTotalTimeoutMultiplier = 1000;
    port.SetTimeouts(timeouts);
    std::printf("held\n");
    std::fflush(stdout);
    uint8_t byte = 0;
    uint32_t count = 0;
    while (port.ReadByte(&byte, &count)) {
    }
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
