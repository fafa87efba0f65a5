// vpo-instrument-sim: plays the instrument on a pseudo-terminal until a stop
// signal. The first line of standard output is the device to open.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "instrument_simulator.h"
#include "simulator_options.h"

namespace {

using vpo::sim::InstrumentSimulator;
using vpo::sim::SimulatorOptions;

constexpr const char* kUsage =
    "Usage: vpo-instrument-sim [options]\n"
    "Plays the measuring instrument on a pseudo-terminal, so that the analyzer\n"
    "can be tried without one. Prints the device path to open as the first\n"
    "line of output (and again after each hang-up), then serves until Ctrl+C.\n"
    "\n"
    "Options:\n"
    "  --word A=V      word address A (0..255) holds V (0..65535); repeatable.\n"
    "                  Default: word 82 (the instrument number) = 1234.\n"
    "  --mode M        normal (default), silent (never answers),\n"
    "                  mute-after-probe (answers one probe byte 0x37 each time\n"
    "                  a host opens the device, and nothing else),\n"
    "                  echo (returns every byte, like a looped line),\n"
    "                  noise (random answers and data),\n"
    "                  hangup (closes its end in the middle of a word read,\n"
    "                  then serves on a new device).\n"
    "  --answer B      the byte that answers each host byte (default 0x06).\n"
    "  --line-timing   every byte takes its real time at 9600 bit/s.\n"
    "  --log           prints every byte with its direction on standard error.\n"
    "  --link PATH     also offers the device as a symbolic link at PATH (see\n"
    "                  below).\n"
    "  --help          prints this text.\n"
    "  --version       prints the version number.\n"
    "\n"
    "The device is raw from the start (no echo, no line editing), and stays raw:\n"
    "when a host turns echo, line editing or translation on, the simulator\n"
    "turns them off again before it answers (the speed and the host's read\n"
    "timing stay as the host set them). Each open of the device by a host is a\n"
    "new connection. Of what crosses the line the simulator keeps only the last\n"
    "1048576 bytes in memory.\n"
    "\n"
    "--link PATH makes the link only where nothing is, or takes over a symbolic\n"
    "link to a pseudo-terminal (/dev/pts/N) that no longer exists, as a killed\n"
    "simulator leaves it. Anything else at PATH (a file, a directory, a link to\n"
    "anything else or to a pseudo-terminal in use) is left as it is and the\n"
    "simulator exits with status 1. The link is swapped into place in one step\n"
    "under a name of its own (.NAME.XXXXXXXX beside PATH), follows the device\n"
    "after a hang-up, and is removed at the end only while it is still the link\n"
    "the simulator made.\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGINT (Ctrl+C), SIGTERM or SIGHUP; or --help, --version\n"
    "  1  a failure: no pseudo-terminal, the --link path is taken or cannot be\n"
    "     made, or serving ended on its own (no new device after a hang-up)\n"
    "  2  a usage error: an unknown option or a bad value\n";

// Fails the build if the simulator's default transcript limit moves away from the 1048576 bytes
// that kUsage states.
static_assert(InstrumentSimulator::DefaultTranscriptLimit == 1048576, "the usage text names the limit");

// A stop signal ends the program within this time, whatever the serving
// thread is doing (it may be held by a full standard error under --log).
constexpr auto kStopLimit = std::chrono::seconds(1);

// Stops serving, or ends the process when that takes longer than kStopLimit.
void StopPromptly(InstrumentSimulator& sim) {
  // Shared with the stopper thread: stopped is set under the mutex, so wait_for's predicate also
  // sees a Stop that finished before the wait began.
  std::mutex mutex;
  std::condition_variable done;
  bool stopped = false;
  // Stop runs on its own thread because it may block, for example while the serving thread is held
  // by a full standard error; the caller can then give up after kStopLimit instead of waiting
  // forever.
  std::thread stopper([&] {
    sim.Stop();
    std::lock_guard lock(mutex);
    stopped = true;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  // On timeout the link is removed first, and then _exit ends the process without running
  // destructors; returning instead would destroy the still-joinable stopper, which calls
  // std::terminate.
  if (!done.wait_for(lock, kStopLimit, [&] { return stopped; })) {
    sim.RemoveLink();
    _exit(0);
  }
  lock.unlock();
  // stopped is already true here, so the stopper has finished Stop and this join only waits for
  // its lambda to return.
  stopper.join();
}

// Runs the simulator until a signal in stopSignals arrives or serving ends without one, and
// returns the exit status: 0 for a signal, 1 when serving ended.
int Serve(const SimulatorOptions& options, const sigset_t& stopSignals) {
  InstrumentSimulator sim;
  ApplySimulatorOptions(options, sim);

  // One mutex guards both log lines on stderr and path lines on stdout, so a path printed by the
  // listener never interleaves with a log line or with the first path printed after Start.
  std::mutex outputMutex;
  if (options.log) {
    const auto start = std::chrono::steady_clock::now();
    sim.SetLogger([start, &outputMutex](const vpo::sim::LineByte& b) {
      // Times are milliseconds since the logger was set up; a byte 2.5 ms after start prints as "
      // 2.500 ms".
      const double ms = std::chrono::duration<double, std::milli>(b.at - start).count();
      std::lock_guard lock(outputMutex);
      std::fprintf(
          stderr, "%10.3f ms  %s  0x%02X\n", ms,
          b.direction == vpo::sim::Direction::HostToInstrument ? "host -> instrument" : "instrument -> host",
          b.value);
    });
  }
  // Captured by reference, so the lost-link warning is printed once, however many later paths
  // arrive.
  bool linkLostTold = false;
  sim.SetPathListener([&](const std::string& path) {
    std::lock_guard lock(outputMutex);
    // Each new path is flushed at once so that a program reading the pipe sees it without waiting
    // for more output.
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    const std::string lost = sim.LinkLost();
    if (!lost.empty() && !linkLostTold) {
      std::fprintf(stderr, "vpo-instrument-sim: the link no longer follows the device: %s\n", lost.c_str());
      linkLostTold = true;
    }
  });
  if (!options.link.empty()) sim.SetLinkPath(options.link);

  sim.Start();
  {
    std::lock_guard lock(outputMutex);
    std::printf("%s\n", sim.Path().c_str());
    std::fflush(stdout);
  }
  // Waits in 100 ms slices; sigtimedwait returns below 0 on a timeout, which gives the loop a
  // chance to notice that serving stopped without any signal.
  const timespec tick{0, 100'000'000};
  while (sigtimedwait(&stopSignals, nullptr, &tick) < 0) {
    if (!sim.Serving()) {
      sim.Stop();
      std::cerr << "vpo-instrument-sim: serving ended: no new pseudo-terminal after a hang-up\n";
      return 1;
    }
  }
  // A stop signal arrived; stopping takes at most kStopLimit.
  StopPromptly(sim);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The stop signals are taken with sigtimedwait; blocked before any thread
  // starts, so no other thread receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, a write to a pipe whose reader is gone fails with an error instead of
  // killing the process.
  signal(SIGPIPE, SIG_IGN);

  SimulatorOptions options;
  // A parse error ends with status 2 before anything starts; --help and --version are acted on
  // only after a full parse, so a bad option placed after --help still gives status 2.
  if (const auto error = ParseSimulatorOptions(argc, argv, options)) {
    std::cerr << "vpo-instrument-sim: " << *error << "\n(see --help)\n";
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << "vpo-instrument-sim " << VPO_VERSION << "\n";
    return 0;
  }
  try {
    // Any std::exception thrown while setting up or serving becomes status 1.
    return Serve(options, stopSignals);
  } catch (const std::exception& e) {
    std::cerr << "vpo-instrument-sim: " << e.what() << "\n";
    return 1;
  }
}
