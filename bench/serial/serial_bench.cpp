// Times the serial protocol against the instrument simulator, and the
// checks before a port is opened, and prints markdown table rows: what was
// measured beside the time the line itself needs, or beside a plain open. Options: --rows-only (no table
// header), --runs N (default 20).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "instrument_simulator.h"
#include "links/fixed_port_chooser.h"
#include "links/serial_link.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/terminal_users.h"

using vpo::bench::MedianMs;
using vpo::bench::Row;

int main(int argc, char** argv) {
  vpo::bench::Options options;
  if (!vpo::bench::ParseOptions(argc, argv, options)) return 2;
  const bool header = options.header;
  const int runs = options.runs;

  vpo::sim::InstrumentSimulator sim;
  sim.Start();
  vpo::FixedPortChooser chooser(sim.Path(), -1);
  vpo::SerialLink link(chooser);
  bool ok = true;
  auto probeAndRead = [&] { ok = ok && link.ProbeInstrument() == 1 && link.ReadInstrumentWord(82) == 1234; };

  if (header) {
    std::printf("| name | measured | reference |\n");
    std::printf("|---|---|---|\n");
  }
  probeAndRead();  // warm-up
  sim.SetLineTiming(true);
  Row("serial: probe + word read, 9600 bit/s line timing (median)", MedianMs(runs, probeAndRead),
      "18.75 ms (18 characters at 9600 bit/s)");
  sim.SetLineTiming(false);
  Row("serial: probe + word read, no line timing (median)", MedianMs(runs, probeAndRead),
      "0 ms of line time");
  sim.SetMode(vpo::sim::Mode::Silent);
  uint32_t answered = 0;
  Row("serial: probe of a silent port (median)",
      MedianMs(std::max(1, runs / 5), [&] { answered += link.ProbeInstrument(); }),
      "440 ms (11 reads x 40 ms)");
  sim.Stop();

  // What an open costs besides the open itself: the kernel's tables, the
  // console, lock files and one walk over /proc for the users of the
  // terminal, on a pseudo-terminal that nobody else uses.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    std::fprintf(stderr, "serial bench: no pseudo-terminal\n");
    return 1;
  }
  vpo::platform::SerialPort port;
  std::string failed;  // why an open or a walk failed, the first time
  const double plainMs = MedianMs(runs, [&] {
    const int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && failed.empty()) failed = std::string("plain open: ") + std::strerror(errno);
    close(fd);
  });
  const double checkedMs = MedianMs(runs, [&] {
    if (!port.Open(name) && failed.empty()) failed = "open: " + port.LastFailure().text;
    port.Close();
  });
  struct stat node {};
  stat(name, &node);
  size_t processes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    processes += entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos;
  const double walkMs = MedianMs(runs, [&] {
    const vpo::platform::TerminalUsers users =
        vpo::platform::UsersOfTerminal(node.st_rdev, minor(node.st_rdev));
    if (users.failure && failed.empty()) failed = "walk: " + users.failure.text;
  });
  close(master);
  char plain[64];
  std::snprintf(plain, sizeof plain, "%.3f ms (a plain open + close)", plainMs);
  Row("serial: open + close of a free port with the checks before the open (median)", checkedMs, plain);
  const std::string walked = std::to_string(processes) + " processes in /proc";
  Row("serial: of which one walk over /proc for the users of the terminal (median)", walkMs, walked.c_str());
  if (!failed.empty()) {
    std::fprintf(stderr, "serial bench: %s (%s)\n", failed.c_str(), name);
    return 1;
  }
  if (!ok || answered != 0) {
    std::fprintf(stderr, "serial bench: the simulator did not answer as expected\n");
    return 1;
  }
  return 0;
}
