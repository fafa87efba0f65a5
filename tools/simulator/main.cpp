// vpo-instrument-sim: plays the instrument on a pseudo-terminal until a stop
// signal. The first line of standard output is the device to open.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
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

namespace {

using vpo::sim::InstrumentSimulator;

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
    "  --link PATH     also offers the device as a symbolic link at PATH.\n"
    "  --help          prints this text.\n"
    "  --version       prints the version number.\n"
    "\n"
    "The device is raw from the start (no echo, no line editing). Each open of\n"
    "the device by a host is a new connection. Of what crosses the line the\n"
    "simulator keeps only the last 1048576 bytes in memory.\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGINT (Ctrl+C), SIGTERM or SIGHUP; or --help, --version\n"
    "  1  a failure: no pseudo-terminal, the --link path cannot be made, or\n"
    "     serving ended on its own (no new device after a hang-up)\n"
    "  2  a usage error: an unknown option or a bad value\n";

static_assert(InstrumentSimulator::DefaultTranscriptLimit == 1048576, "the usage text names the limit");

// A stop signal ends the program within this time, whatever the serving
// thread is doing (it may be held by a full standard error under --log).
constexpr auto kStopLimit = std::chrono::seconds(1);

struct Options {
  bool help = false;
  bool version = false;
  bool lineTiming = false;
  bool log = false;
  std::vector<std::pair<uint8_t, uint16_t>> words;
  std::optional<vpo::sim::Mode> mode;
  std::optional<uint8_t> answer;
  std::string link;
};

template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// The options, or the reason they are wrong.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "--option=value" or "--option value".
    auto is = [&](std::string_view option) {
      return arg == option ||
             (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
    };
    auto value = [&](std::string_view option) -> std::optional<std::string_view> {
      if (arg.size() > option.size()) return arg.substr(option.size() + 1);
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--line-timing") {
      options.lineTiming = true;
    } else if (arg == "--log") {
      options.log = true;
    } else if (is("--word")) {
      const std::string_view text = value("--word").value_or("");
      const size_t eq = text.find('=');
      unsigned address = 0, word = 0;
      if (eq == std::string_view::npos || !ParseNumber(text.substr(0, eq), &address) ||
          !ParseNumber(text.substr(eq + 1), &word) || address > 255 || word > 65535)
        return "--word wants A=V with A 0..255 and V 0..65535, not '" + std::string(text) + "'";
      options.words.emplace_back(static_cast<uint8_t>(address), static_cast<uint16_t>(word));
    } else if (is("--mode")) {
      const std::string_view name = value("--mode").value_or("");
      options.mode = vpo::sim::ParseMode(name);
      if (!options.mode) return "unknown mode '" + std::string(name) + "'";
    } else if (is("--answer")) {
      unsigned byte = 0;
      if (!ParseNumber(value("--answer").value_or(""), &byte) || byte > 255)
        return "--answer wants a byte, 0..255 or 0x00..0xFF";
      options.answer = static_cast<uint8_t>(byte);
    } else if (is("--link")) {
      options.link = std::string(value("--link").value_or(""));
      if (options.link.empty()) return "--link wants a path";
    } else {
      return "unknown option '" + std::string(arg) + "'";
    }
  }
  return std::nullopt;
}

// Stops serving, or ends the process when that takes longer than kStopLimit.
void StopPromptly(InstrumentSimulator& sim, const std::string& link) {
  std::mutex mutex;
  std::condition_variable done;
  bool stopped = false;
  std::thread stopper([&] {
    sim.Stop();
    std::lock_guard lock(mutex);
    stopped = true;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  if (!done.wait_for(lock, kStopLimit, [&] { return stopped; })) {
    if (!link.empty()) unlink(link.c_str());
    _exit(0);
  }
  lock.unlock();
  stopper.join();
}

int Serve(const Options& options, const sigset_t& stopSignals) {
  InstrumentSimulator sim;
  sim.SetLineTiming(options.lineTiming);
  for (const auto& [address, word] : options.words) sim.SetWord(address, word);
  if (options.mode) sim.SetMode(*options.mode);
  if (options.answer) sim.SetAnswerByte(*options.answer);

  std::mutex outputMutex;
  if (options.log) {
    const auto start = std::chrono::steady_clock::now();
    sim.SetLogger([start, &outputMutex](const vpo::sim::LineByte& b) {
      const double ms = std::chrono::duration<double, std::milli>(b.at - start).count();
      std::lock_guard lock(outputMutex);
      std::fprintf(
          stderr, "%10.3f ms  %s  0x%02X\n", ms,
          b.direction == vpo::sim::Direction::HostToInstrument ? "host -> instrument" : "instrument -> host",
          b.value);
    });
  }
  sim.SetPathListener([&outputMutex](const std::string& path) {
    std::lock_guard lock(outputMutex);
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
  });
  if (!options.link.empty()) sim.SetLinkPath(options.link);

  sim.Start();
  {
    std::lock_guard lock(outputMutex);
    std::printf("%s\n", sim.Path().c_str());
    std::fflush(stdout);
  }
  const timespec tick{0, 100'000'000};
  while (sigtimedwait(&stopSignals, nullptr, &tick) < 0) {
    if (!sim.Serving()) {
      sim.Stop();
      std::cerr << "vpo-instrument-sim: serving ended: no new pseudo-terminal after a hang-up\n";
      return 1;
    }
  }
  StopPromptly(sim, options.link);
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
  signal(SIGPIPE, SIG_IGN);

  Options options;
  if (const auto error = ParseOptions(argc, argv, options)) {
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
    return Serve(options, stopSignals);
  } catch (const std::exception& e) {
    std::cerr << "vpo-instrument-sim: " << e.what() << "\n";
    return 1;
  }
}
