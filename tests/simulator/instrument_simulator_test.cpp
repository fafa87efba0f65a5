// The simulator on its pseudo-terminal, as a host meets it: the line as it
// is before anyone set it up, one connection after another, a host that
// reads nothing.
#include "instrument_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vpo::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint8_t A = InstrumentSimulator::DefaultAnswerByte;

// The device side as a host opens it, with whatever settings the line has.
class Host {
 public:
  explicit Host(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Host() {
    if (fd_ >= 0) close(fd_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  bool Write(const std::vector<uint8_t>& bytes) const {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Bytes that arrive until `count` are there or nothing comes for `quiet`.
  std::vector<uint8_t> Read(size_t count, std::chrono::milliseconds quiet = 1000ms) const {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
      uint8_t buffer[256];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

 private:
  int fd_;
};

// A byte exchange as the host drives it: each step writes its bytes and
// reads the replies it expects.
struct HostStep {
  std::vector<uint8_t> send;
  std::vector<uint8_t> expect;
};

// A host that never sets the line up still gets every byte as it is, and
// nothing of its own comes back to the simulator: on a fresh terminal the
// kernel's defaults would echo each answer back as a host byte (and answer
// it again without end), turn 0x0A from the host into 0x0D 0x0A, 0x0D to it
// into 0x0A, and swallow 0x11 as flow control.
TEST(Simulator, TheLineIsRawBeforeAnyHostSetsItUp) {
  InstrumentSimulator sim;
  sim.SetWord(5, 0x0D11);  // bytes 0x0B (high) = 0x0D, 0x0A (low) = 0x11
  Host host(sim.Path());
  ASSERT_TRUE(host.IsOpen());
  ASSERT_TRUE(host.Write({0x37}));  // written before the simulator even serves
  sim.Start();
  const HostStep steps[] = {
      {{}, {A}},     {{0x03}, {A}}, {{0x00}, {A}},       {{0x0B}, {A, 0x0D}}, {{0x0D}, {}},
      {{0x03}, {A}}, {{0x00}, {A}}, {{0x0A}, {A, 0x11}}, {{0x11}, {}},
  };
  for (const HostStep& step : steps) {
    ASSERT_TRUE(step.send.empty() || host.Write(step.send));
    EXPECT_EQ(host.Read(step.expect.size()), step.expect);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(host.Read(1, 50ms), std::vector<uint8_t>{});
  EXPECT_EQ(sim.HostBytes(), (std::vector<uint8_t>{0x37, 0x03, 0x00, 0x0B, 0x0D, 0x03, 0x00, 0x0A, 0x11}));
  EXPECT_EQ(sim.Transcript().size(), 18u);
}

// A host (or any program with the device open) that turns echo and the
// rest of a cooked line on: the simulator's answers must not come back to
// it as host bytes, or it answers its own answers without end. It answers
// the host's one byte once and then idles, whether the line was changed
// before the first byte or between two exchanges; the speed and the host's
// read timing stay as the host set them, and once the host sets the line
// raw again a word read works as ever.
TEST(Simulator, AHostThatTurnsEchoOnGetsItsAnswersAndNoLoop) {
  for (const bool exchangeFirst : {false, true}) {
    SCOPED_TRACE(exchangeFirst ? "changed between two exchanges" : "changed before the first byte");
    InstrumentSimulator sim;
    sim.Start();
    Host host(sim.Path());
    ASSERT_TRUE(host.IsOpen());
    size_t sent = 0;
    if (exchangeFirst) {
      ASSERT_TRUE(host.Write({0x37}));
      EXPECT_EQ(host.Read(1), std::vector<uint8_t>{A});
      ++sent;
    }

    termios cooked{};
    ASSERT_EQ(tcgetattr(host.Fd(), &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON | BRKINT;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN;
    cooked.c_cc[VMIN] = 0;
    cooked.c_cc[VTIME] = 3;
    cfsetspeed(&cooked, B19200);
    ASSERT_EQ(tcsetattr(host.Fd(), TCSANOW, &cooked), 0);
    ASSERT_TRUE(host.Write({0x37}));
    ++sent;
    ASSERT_TRUE(sim.WaitForHostBytes(sent, 5s));
    // The host stays silent. Every byte the simulator takes from here on
    // would be its own answer come back: none may come.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sim.HostBytes().size(), sent);
    EXPECT_EQ(sim.InstrumentBytes().size(), sent);

    termios now{};
    ASSERT_EQ(tcgetattr(host.Fd(), &now), 0);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetispeed(&now), B19200);
    EXPECT_EQ(now.c_cc[VMIN], 0);
    EXPECT_EQ(now.c_cc[VTIME], 3);
    EXPECT_EQ(host.Read(1), std::vector<uint8_t>{A});

    termios raw = now;
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(host.Fd(), TCSANOW, &raw), 0);
    const HostStep wordRead[] = {
        {{0x03}, {A}}, {{0x00}, {A}}, {{0xA5}, {A, 0x04}}, {{0x04}, {}},
        {{0x03}, {A}}, {{0x00}, {A}}, {{0xA4}, {A, 0xD2}}, {{0xD2}, {}},
    };
    for (const HostStep& step : wordRead) {
      ASSERT_TRUE(host.Write(step.send));
      EXPECT_EQ(host.Read(step.expect.size()), step.expect);
    }
    ASSERT_TRUE(sim.WaitForHostBytes(sent + 8, 5s));
    EXPECT_EQ(sim.HostBytes().size(), sent + 8);
  }
}

TEST(Simulator, MuteAfterProbeAnswersTheProbeOfEveryConnection) {
  InstrumentSimulator sim;
  sim.SetMode(Mode::MuteAfterProbe);
  sim.Start();
  for (int connection = 1; connection <= 3; ++connection) {
    SCOPED_TRACE(connection);
    {
      Host probe(sim.Path());
      ASSERT_TRUE(probe.Write({0x37}));
      EXPECT_EQ(probe.Read(1), std::vector<uint8_t>{A});
      ASSERT_TRUE(probe.Write({0x37}));
      EXPECT_EQ(probe.Read(1, 100ms), std::vector<uint8_t>{});
    }
    Host wordRead(sim.Path());
    ASSERT_TRUE(wordRead.Write({0x03}));
    EXPECT_EQ(wordRead.Read(1, 100ms), std::vector<uint8_t>{});
  }
}

TEST(Simulator, TranscriptKeepsOnlyTheLastBytesButCountsThemAll) {
  InstrumentSimulator sim;
  sim.SetTranscriptLimit(100);
  sim.Start();
  Host host(sim.Path());
  // 900 bytes 0x37, then 100 bytes 0x38, each answered: the last 100 bytes
  // on the line are 50 of the 0x38 with their answers.
  std::vector<uint8_t> bytes(1000, 0x37);
  std::fill(bytes.begin() + 900, bytes.end(), 0x38);
  ASSERT_TRUE(host.Write(bytes));
  ASSERT_TRUE(sim.WaitForHostBytes(1000, 10s));
  EXPECT_EQ(host.Read(1000).size(), 1000u);
  EXPECT_EQ(sim.Transcript().size(), 100u);
  EXPECT_EQ(sim.HostBytes(), std::vector<uint8_t>(50, 0x38));
  sim.ClearTranscript();
  EXPECT_TRUE(sim.Transcript().empty());
  EXPECT_FALSE(sim.WaitForHostBytes(1, 0ms));
}

// A host that writes and never reads fills the line; the simulator loses
// what does not fit, goes on taking bytes and stops at once when asked.
TEST(Simulator, AHostThatReadsNothingNeverHoldsTheSimulator) {
  InstrumentSimulator sim;
  sim.SetTranscriptLimit(1000);
  sim.Start();
  Host host(sim.Path());
  const size_t total = 128 * 1024;  // twice what the terminal holds unread
  const std::vector<uint8_t> chunk(4096, 0x37);
  for (size_t sent = 0; sent < total; sent += chunk.size()) ASSERT_TRUE(host.Write(chunk));
  EXPECT_TRUE(sim.WaitForHostBytes(total, 30s));
  const auto start = Clock::now();
  sim.Stop();
  EXPECT_LT(Clock::now() - start, 1s);
}

// After a hang-up the link follows the new device, as long as it is still
// the simulator's: once someone else has put something there, it stays
// theirs, serving goes on without the link, and Stop leaves it.
TEST(Simulator, TheLinkFollowsTheDeviceOnlyWhileItIsTheSimulators) {
  std::string dir = testing::TempDir() + "vpo_sim_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string link = dir + "/com";
  std::mutex mutex;  // before the simulator, whose thread uses them
  std::condition_variable changed;
  std::vector<std::string> paths;
  InstrumentSimulator sim;
  sim.SetMode(Mode::Hangup);
  sim.SetPathListener([&](const std::string& path) {
    std::lock_guard lock(mutex);
    paths.push_back(path);
    changed.notify_all();
  });
  sim.SetLinkPath(link);
  sim.Start();
  auto hangUp = [&](size_t count) {
    Host host(sim.Path());
    ASSERT_TRUE(host.Write({0x03, 0x00}));  // the address comes: the line goes
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return paths.size() == count; }));
  };

  const std::string first = sim.Path();
  EXPECT_EQ(std::filesystem::read_symlink(link), first);
  hangUp(1);
  EXPECT_NE(paths[0], first);
  EXPECT_EQ(std::filesystem::read_symlink(link), paths[0]);
  EXPECT_EQ(sim.LinkPath(), link);

  const std::string theirs = dir + "/theirs";
  std::ofstream(theirs) << "theirs";
  ASSERT_EQ(rename(theirs.c_str(), link.c_str()), 0);
  hangUp(2);
  EXPECT_TRUE(sim.Serving());
  EXPECT_EQ(sim.LinkPath(), "");
  EXPECT_NE(sim.LinkLost().find("no longer the link this simulator made"), std::string::npos)
      << sim.LinkLost();
  sim.Stop();
  std::ifstream in(link);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "theirs");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vpo::sim
