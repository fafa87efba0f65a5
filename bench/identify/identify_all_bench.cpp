// vpo-identify --all on a bench of pseudo-terminals: three silent ports to
// every simulator, one simulator with real 9600 bit/s line timing. Prints
// markdown table rows: the whole run for 16 and for 64 ports beside what
// one port costs at most (a silent probe and a word read at line timing,
// measured in the same run), and beside a port-by-port loop of single runs.
// Options: --rows-only (no table header), --runs N (default 20; the --all
// runs take a quarter of it, at least 5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "instrument_simulator.h"
#include "links/fixed_port_chooser.h"
#include "links/serial_link.h"
#include "support/pty.h"

extern char** environ;

namespace {

using vpo::bench::MedianMs;
using vpo::sim::InstrumentSimulator;

constexpr double kGoal = 1.2;

// Runs vpo-identify with `args`, its output to a pipe that is read whole;
// the exit status and standard output.
struct Run {
  int status = -1;
  std::string out;
};

Run Identify(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(VPO_IDENTIFY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, VPO_IDENTIFY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Run run;
  if (rc == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
      run.out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out[0]);
  return run;
}

// One bench of `ports` ports: a quarter simulators (the first with line
// timing), the rest bare pseudo-terminals that nothing answers on.
class PortBench {
 public:
  explicit PortBench(int ports) {
    for (int i = 0; i < ports; ++i) {
      if (i % 4 == 0) {
        auto sim = std::make_unique<InstrumentSimulator>();
        sim->SetWord(82, static_cast<uint16_t>(i));
        sim->SetLineTiming(i == 0);
        sim->Start();
        ports_.push_back(sim->Path());
        sims_.push_back(std::move(sim));
      } else {
        silent_.push_back(std::make_unique<vpo::test::Pty>());
        ports_.push_back(silent_.back()->Path());
      }
    }
  }
  size_t Instruments() const { return sims_.size(); }
  const std::vector<std::string>& Ports() const { return ports_; }
  std::vector<std::string> AllArgs() const {
    std::vector<std::string> args = {"--all"};
    for (const std::string& port : ports_) args.insert(args.end(), {"--port", port});
    return args;
  }

 private:
  std::vector<std::unique_ptr<InstrumentSimulator>> sims_;
  std::vector<std::unique_ptr<vpo::test::Pty>> silent_;
  std::vector<std::string> ports_;
};

bool ok = true;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "identify_all_bench: %s\n", what);
    ok = false;
  }
}

size_t Rows(const std::string& out) {
  return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  vpo::bench::Options options;
  if (!vpo::bench::ParseOptions(argc, argv, options)) return 2;
  const int allRuns = std::max(5, options.runs / 4);

  // What one port costs at most when nothing goes wrong: a probe that no one
  // answers, and a word read from an instrument at real line timing.
  vpo::test::Pty silentPort;
  InstrumentSimulator timed;
  timed.SetLineTiming(true);
  timed.Start();
  vpo::FixedPortChooser silentChooser(silentPort.Path(), -1), timedChooser(timed.Path(), -1);
  vpo::SerialLink silentLink(silentChooser), timedLink(timedChooser);
  const double probeMs = MedianMs(std::max(1, options.runs / 5), [&] {
    Check(silentLink.ProbeInstrument() == 0, "the silent port answered");
  });
  const double wordMs =
      MedianMs(options.runs, [&] { Check(timedLink.ReadInstrumentWord(82) == 1234, "wrong word"); });
  const double onePortMs = probeMs + wordMs;
  char reference[160];
  std::snprintf(reference, sizeof reference,
                "%.2f ms (a silent probe %.1f ms + a word read at 9600 bit/s %.1f ms; goal <= %.1f x)",
                onePortMs, probeMs, wordMs, kGoal);

  if (options.header) {
    std::printf("| name | measured | reference |\n");
    std::printf("|---|---|---|\n");
  }
  for (int ports : {16, 64}) {
    PortBench bench(ports);
    const std::vector<std::string> args = bench.AllArgs();
    Run last;
    const double allMs = MedianMs(allRuns, [&] { last = Identify(args); });
    Check(last.status == 0 && Rows(last.out) == bench.Instruments(), "--all did not find every simulator");
    const std::string name = "vpo-identify --all, " + std::to_string(ports) + " pseudo-terminals (" +
                             std::to_string(ports - static_cast<int>(bench.Instruments())) + " silent, " +
                             std::to_string(bench.Instruments()) +
                             " simulators, 1 with line timing) (median of " + std::to_string(allRuns) + ")";
    vpo::bench::Row(name.c_str(), allMs, reference);

    size_t found = 0;
    const double loopMs = MedianMs(1, [&] {
      for (const std::string& port : bench.Ports()) found += Identify({"--port", port}).status == 0;
    });
    Check(found == bench.Instruments(), "the port-by-port loop did not find every simulator");
    char beside[96];
    std::snprintf(beside, sizeof beside, "%.2f ms (vpo-identify --all on the same ports)", allMs);
    const std::string loopName =
        "the same " + std::to_string(ports) + " ports, one vpo-identify --port run each, in turn";
    vpo::bench::Row(loopName.c_str(), loopMs, beside);
  }
  timed.Stop();
  return ok ? 0 : 1;
}
