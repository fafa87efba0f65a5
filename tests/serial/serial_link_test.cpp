// The instrument protocol over a pseudo-terminal, against the simulator or a
// far end that the test plays itself.
#include "links/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "instrument_simulator.h"
#include "links/errors.h"
#include "platform/serial/serial_port.h"
#include "support/child_process.h"
#include "support/pty.h"
#include "support/taken_port.h"

namespace vpo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::InstrumentSimulator;
using sim::Mode;
using test::FixedChooser;
using test::Pty;

// Counts the polls of the probe, lets the test act before each one, and
// keeps whether each read of the port failed (at once) rather than timed out.
class WatchedLink : public SerialLink {
 public:
  using SerialLink::SerialLink;
  uint8_t PollByte() override {
    ++polls;
    if (beforePoll) beforePoll(polls);
    return SerialLink::PollByte();
  }
  int polls = 0;
  std::function<void(int)> beforePoll;
  std::vector<bool> readsFailed;

 protected:
  bool ReadOnce() override {
    const bool ok = SerialLink::ReadOnce();
    readsFailed.push_back(!ok);
    return ok;
  }
};

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.Start();
    chooser_.Set(sim_.Path());
  }

  // The bytes of one word read at W, as the host sends them.
  static std::vector<uint8_t> HostBytesOfWordRead(uint8_t W, uint16_t value) {
    const unsigned hi = 2u * W + 1, lo = 2u * W;
    return {0x03,
            static_cast<uint8_t>(hi / 256),
            static_cast<uint8_t>(hi % 256),
            static_cast<uint8_t>(value >> 8),
            0x03,
            static_cast<uint8_t>(lo / 256),
            static_cast<uint8_t>(lo % 256),
            static_cast<uint8_t>(value & 0xFF)};
  }

  InstrumentSimulator sim_;
  FixedChooser chooser_{""};
};

TEST_F(SimulatorTest, WordReadSendsTheAddressesHighByteFirstAndEchoesTheData) {
  struct Case {
    uint8_t W;
    uint16_t value;
  };
  const Case cases[] = {{0, 0x1234}, {82, 1234}, {127, 0xBEEF}, {128, 0x0102}, {255, 0xFF00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    sim_.SetWord(c.W, c.value);
    sim_.ClearTranscript();
    SerialLink link(chooser_);
    EXPECT_EQ(link.ReadInstrumentWord(c.W), c.value);
    EXPECT_FALSE(link.FComHandle.IsOpen());
    ASSERT_TRUE(sim_.WaitForHostBytes(8, 3s));
    EXPECT_EQ(sim_.HostBytes(), HostBytesOfWordRead(c.W, c.value));
    const uint8_t a = InstrumentSimulator::DefaultAnswerByte;
    EXPECT_EQ(sim_.InstrumentBytes(), (std::vector<uint8_t>{a, a, a, static_cast<uint8_t>(c.value >> 8), a, a,
                                                            a, static_cast<uint8_t>(c.value & 0xFF)}));
  }
}

TEST_F(SimulatorTest, WordAddress82ReadsByteAddresses165Then164) {
  SerialLink link(chooser_);
  EXPECT_EQ(link.ReadInstrumentWord(82), 1234);  // the simulator's default
  ASSERT_TRUE(sim_.WaitForHostBytes(8, 3s));
  EXPECT_EQ(sim_.HostBytes(), (std::vector<uint8_t>{0x03, 0x00, 0xA5, 0x04, 0x03, 0x00, 0xA4, 0xD2}));
}

TEST_F(SimulatorTest, WordValuesAreUnsignedAndDataBytesArePlainBytes) {
  for (uint16_t value : {0, 1234, 32768, 65535, 0x0D0A, 0x1311, 0x0300}) {
    sim_.SetWord(82, value);
    SerialLink link(chooser_);
    EXPECT_EQ(link.ReadInstrumentWord(82), static_cast<int32_t>(value));
  }
}

TEST_F(SimulatorTest, AnyAnswerByteCounts) {
  for (uint8_t answer : {0x00, 0xFF}) {
    SCOPED_TRACE(int(answer));
    sim_.SetAnswerByte(answer);
    sim_.SetWord(82, 4321);
    SerialLink link(chooser_);
    EXPECT_EQ(link.ProbeInstrument(), 1u);
    EXPECT_EQ(link.ReadInstrumentWord(82), 4321);
  }
}

TEST_F(SimulatorTest, ProbeAndWordReadReopenThePort) {
  SerialLink link(chooser_);
  ASSERT_EQ(link.ProbeInstrument(), 1u);
  EXPECT_FALSE(link.FComHandle.IsOpen());
  EXPECT_EQ(link.ReadInstrumentWord(82), 1234);
  EXPECT_FALSE(link.FComHandle.IsOpen());
  ASSERT_TRUE(sim_.WaitForHostBytes(9, 3s));
  EXPECT_EQ(sim_.HostBytes().front(), SerialLink::ProbeByte);
}

// The instrument's side played on the test's own pseudo-terminal, on a
// thread: each host byte is answered as the protocol says, every answer in
// one write; the probe gets `probeAnswer`, which may hold more than the one
// byte that the host reads. Word 82 holds 1234.
class ScriptedInstrument {
 public:
  explicit ScriptedInstrument(const Pty& pty, std::vector<uint8_t> probeAnswer = {0x06})
      : pty_(pty), probeAnswer_(std::move(probeAnswer)), thread_([this] { Run(); }) {}
  ~ScriptedInstrument() {
    stop_ = true;
    thread_.join();
  }
  ScriptedInstrument(const ScriptedInstrument&) = delete;
  ScriptedInstrument& operator=(const ScriptedInstrument&) = delete;

 private:
  void Run() {
    enum { Idle, High, Low, Echo } state = Idle;
    unsigned address = 0;
    while (!stop_) {
      pollfd p{pty_.Master(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t byte = 0;
      if (read(pty_.Master(), &byte, 1) != 1) return;
      std::vector<uint8_t> answer;
      switch (state) {
        case Echo:
          state = Idle;
          continue;
        case Idle:
          if (byte == SerialLink::ReadCommand) {
            answer = {0x06};
            state = High;
          } else {
            answer = probeAnswer_;
          }
          break;
        case High:
          address = byte * 256u;
          answer = {0x06};
          state = Low;
          break;
        case Low:
          address += byte;
          answer = {0x06, static_cast<uint8_t>(address == 165   ? 1234 >> 8
                                               : address == 164 ? 1234 & 0xFF
                                                                : 0)};
          state = Echo;
          break;
      }
      // All of an answer reaches the host's side of the line at once.
      if (write(pty_.Master(), answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return;
    }
  }

  const Pty& pty_;
  std::vector<uint8_t> probeAnswer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(StaleBytes, BytesWaitingBeforeTheOpenAnswerNothing) {
  // Left by an earlier program on a line set up as raw as the link makes it
  // (a fresh pseudo-terminal would echo them): the probe of a silent line
  // finds nothing.
  Pty pty;
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.Device(), &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(pty.Device(), TCSANOW, &raw), 0);
  for (uint8_t b : {0x06, 0x37, 0x00}) pty.Write(b);
  FixedChooser chooser(pty.Path());
  WatchedLink link(chooser);
  EXPECT_EQ(link.ProbeInstrument(), 0u);
  EXPECT_EQ(link.polls, 11);
  EXPECT_EQ(pty.ReadAll(), std::vector<uint8_t>{0x37});
}

TEST(StaleBytes, ALeftOverAnswerDoesNotShiftTheWordRead) {
  // The probe is answered with two bytes more than the host reads, in one
  // write: they wait in the port when the probe ends, and the word read that
  // follows must not take them for its answers.
  Pty pty;
  ScriptedInstrument instrument(pty, {0x06, 0x41, 0x42});
  FixedChooser chooser(pty.Path());
  SerialLink link(chooser);
  ASSERT_EQ(link.ProbeInstrument(), 1u);
  EXPECT_EQ(link.ReadInstrumentWord(82), 1234);
  EXPECT_FALSE(link.FComHandle.IsOpen());
}

// The far end and the clock both played by the test: each read of the port
// takes the next step of a script (a byte; nothing, which costs the read's
// 40 ms time-out on the clock; or a read that fails), and nothing else moves
// the clock. The port itself is a pseudo-terminal that nothing answers on.
class ScriptedLine : public SerialLink {
 public:
  enum class Step { Byte, Nothing, Fails };
  using SerialLink::SerialLink;

  std::vector<Step> script;  // past its end: nothing, for ever
  int reads = 0;

 protected:
  bool ReadOnce() override {
    const Step step = static_cast<size_t>(reads) < script.size() ? script[reads] : Step::Nothing;
    ++reads;
    FBytesRead = 0;
    switch (step) {
      case Step::Byte:
        FRxByte = 0x06;
        FBytesRead = 1;
        return true;
      case Step::Nothing:
        now_ += std::chrono::milliseconds(ReadTimeoutPerByteMs);
        return true;
      case Step::Fails:
        return false;
    }
    return false;
  }
  Clock::time_point Now() const override { return now_; }

 private:
  Clock::time_point now_{};
};

// Each byte of the word read after `empty` reads that brought nothing.
std::vector<ScriptedLine::Step> EveryByteAfter(int empty) {
  std::vector<ScriptedLine::Step> script;
  for (int byte = 0; byte < 8; ++byte) {
    script.insert(script.end(), static_cast<size_t>(empty), ScriptedLine::Step::Nothing);
    script.push_back(ScriptedLine::Step::Byte);
  }
  return script;
}

TEST(WordReadGivesUp, WithTheTextAndKindOfItsCauseAfterExactlyTheReadsItMayTake) {
  struct Case {
    const char* cause;
    std::vector<ScriptedLine::Step> script;
    const char* text;  // after "Прибор на порту <port> перестал отвечать: "
    platform::FailureKind kind;
    int reads;
  };
  const Case cases[] = {
      // 25 read time-outs of 40 ms make the 1 s without a byte.
      {"silent", {}, "нет ответа дольше 1 с.", platform::FailureKind::NoAnswer, 25},
      // Each byte within 1 s (24 time-outs, 0.96 s), the whole read not
      // within 1.5 s: given up 14 time-outs into the second byte.
      {"too slow", EveryByteAfter(24), "слово не прочитано за 1,5 с.", platform::FailureKind::NoAnswer,
       25 + 14},
      {"line gone",
       {ScriptedLine::Step::Fails},
       "порт закрыт или отключён.",
       platform::FailureKind::LineFailed,
       1},
      {"gone later",
       {ScriptedLine::Step::Byte, ScriptedLine::Step::Nothing, ScriptedLine::Step::Fails},
       "порт закрыт или отключён.",
       platform::FailureKind::LineFailed,
       3},
  };
  Pty pty;
  FixedChooser chooser(pty.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    ScriptedLine link(chooser);
    link.script = c.script;
    try {
      link.ReadInstrumentWord(82);
      ADD_FAILURE() << "the word read returned";
    } catch (const Abort&) {
      ADD_FAILURE() << "the silent kind";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "Прибор на порту " + pty.Path() + " перестал отвечать: " + c.text);
      EXPECT_EQ(link.LastFailure().kind, c.kind);
      EXPECT_EQ(link.LastFailure().text, e.what());
    }
    EXPECT_EQ(link.reads, c.reads);
    // Closed for real on the way out.
    EXPECT_FALSE(link.FComHandle.IsOpen());
    platform::SerialPort port;
    EXPECT_TRUE(port.Open(pty.Path())) << port.LastFailure().text;
  }
}

TEST(WordReadGivesUp, NotWhileTheBytesComeWithinTheLimits) {
  // 24 time-outs before each byte: 0.96 s of silence at most, but the 1.5 s
  // of the whole read would pass; 4 before each: 8 x 0.16 s = 1.28 s.
  Pty pty;
  FixedChooser chooser(pty.Path());
  ScriptedLine link(chooser);
  link.script = EveryByteAfter(4);
  EXPECT_EQ(link.ReadInstrumentWord(82), 0x0606);
  EXPECT_EQ(link.reads, 8 * 5);
}

// Runs `body` in a child process with a mount namespace of its own, whose
// /dev holds /dev/pts and the given pseudo-terminals under the given names,
// and nothing else: what the code opens there can only be one of them.
// Returns what the body wrote, or nullopt when no namespace could be had.
std::optional<std::string> WithPrivateDev(const std::vector<std::pair<std::string, std::string>>& nodes,
                                          const std::function<std::string()>& body) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vpo-dev-" + std::to_string(getpid()));
  fs::create_directories(root);
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const test::ChildResult child = test::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace of its own gives the right to mount.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    const std::string dir = root.string();
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=755") != 0 ||
        mkdir((dir + "/pts").c_str(), 0755) != 0 ||
        mount("/dev/pts", (dir + "/pts").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    for (const auto& [name, pty] : nodes) {
      const std::string node = dir + "/" + name;
      const int fd = open(node.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) _exit(77);
      close(fd);
      if (mount(pty.c_str(), node.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(77);
    }
    if (mount(dir.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(77);
    return body();
  });
  fs::remove(root);
  if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == 77) return std::nullopt;
  if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
    return "child failed with status " + std::to_string(child.status);
  return child.text;
}

TEST(PortNamesOnThisMachine, TypedTextsOpenTheNamedPortOrNone) {
  // /dev/ttyS0 (COM1) and /dev/ttyS11 (COM12) are pseudo-terminals of the
  // test in a /dev of the child's own: the machine's real ports stay out of
  // reach, and the bytes show which port each text opened.
  Pty com1, com12;
  const auto run = [](const std::string& text) {
    FixedChooser chooser(text);
    SerialLink link(chooser);
    try {
      return "probe " + std::to_string(link.ProbeInstrument()) + " on " + link.PortName() + "\n";
    } catch (const PortNameError&) {
      return std::string("port name error\n");
    }
  };
  const std::optional<std::string> report = WithPrivateDev(
      {{"ttyS0", com1.Path()}, {"ttyS11", com12.Path()}},
      [&] { return run("COM12 ") + run("COM1x") + run("COM1O") + run("COM12a") + run(" com12"); });
  if (!report) GTEST_SKIP() << "no mount namespace can be had here";
  EXPECT_EQ(*report,
            "probe 0 on \\\\.\\COM12\n"
            "port name error\n"
            "port name error\n"
            "port name error\n"
            "probe 0 on \\\\.\\COM12\n");
  EXPECT_EQ(com12.ReadAll(), (std::vector<uint8_t>{0x37, 0x37}));
  EXPECT_TRUE(com1.ReadAll().empty()) << "COM1 was opened";
}

TEST(Probe, AnsweredInTheFirstPollReturnsOneAfterOneRead) {
  Pty pty;
  FixedChooser chooser(pty.Path());
  WatchedLink link(chooser);
  link.beforePoll = [&](int poll) {
    if (poll == 1) pty.Write(0x00);  // a 0x00 answer is an answer
  };
  EXPECT_EQ(link.ProbeInstrument(), 1u);
  EXPECT_EQ(link.polls, 1);
  EXPECT_EQ(pty.ReadAll(), std::vector<uint8_t>{0x37});
  EXPECT_FALSE(link.FComHandle.IsOpen());
}

TEST(Probe, AnsweredInTheEleventhPollStillReturnsOne) {
  Pty pty;
  FixedChooser chooser(pty.Path());
  WatchedLink link(chooser);
  link.beforePoll = [&](int poll) {
    if (poll == 11) pty.Write(0xFF);
  };
  EXPECT_EQ(link.ProbeInstrument(), 1u);
  EXPECT_EQ(link.polls, 11);
  EXPECT_FALSE(link.FComHandle.IsOpen());
}

TEST(Probe, UnansweredReturnsZeroAfterExactlyElevenPolls) {
  Pty pty;
  FixedChooser chooser(pty.Path());
  WatchedLink link(chooser);
  link.beforePoll = [&](int poll) {
    if (poll == 12) pty.Write(0x01);  // too late: must never be asked for
  };
  const auto start = Clock::now();
  EXPECT_EQ(link.ProbeInstrument(), 0u);
  const auto took = Clock::now() - start;
  EXPECT_EQ(link.polls, 11);
  EXPECT_EQ(link.readsFailed, std::vector<bool>(11, false)) << "each read timed out";
  EXPECT_GE(took, 11 * 39ms);  // eleven read time-outs, not fewer
  EXPECT_FALSE(link.FComHandle.IsOpen());
  EXPECT_EQ(pty.ReadAll(), std::vector<uint8_t>{0x37});
}

TEST(Probe, APortThatCannotBeOpenedReturnsZeroWithoutWaiting) {
  Pty pty;
  platform::SerialPort holder;  // another program holds the port
  ASSERT_TRUE(holder.Open(pty.Path()));
  for (const std::string& text : {pty.Path(), std::string("/dev/no-such-port"), std::string("COMX")}) {
    SCOPED_TRACE(text);
    FixedChooser chooser(text);
    WatchedLink link(chooser);
    EXPECT_EQ(link.ProbeInstrument(), 0u);
    EXPECT_EQ(link.polls, 11);
    // Every read failed, which a read does at once: none waited.
    EXPECT_EQ(link.readsFailed, std::vector<bool>(11, true));
    EXPECT_FALSE(link.FComHandle.IsOpen());
  }
  EXPECT_TRUE(pty.ReadAll().empty());
}

TEST(Probe, ShortPortTextRaisesTheRangeErrorBeforeOpening) {
  Pty pty;
  for (int index : {-1, 9}) {
    FixedChooser chooser("COM", index);
    SerialLink link(chooser);
    EXPECT_THROW(link.ProbeInstrument(), RangeError);
    try {
      link.ReadInstrumentWord(82);
      ADD_FAILURE() << "no range error";
    } catch (const RangeError& e) {
      // The link keeps what it raised.
      EXPECT_EQ(link.LastFailure().kind, platform::FailureKind::OutOfRange);
      EXPECT_EQ(link.LastFailure().text, e.what());
    }
    EXPECT_FALSE(link.FComHandle.IsOpen());
    EXPECT_EQ(link.PortName(), "");
  }
}

// Instruments that answer the probe, then fail the word read.
struct FaultCase {
  Mode mode;
  bool waitsForTheLimit;  // silence, rather than a line that is gone
  std::vector<uint8_t> hostBytes;
  platform::FailureKind kept;  // the link's failure afterwards
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << sim::ModeName(c.mode);
}

class WordReadFaultTest : public SimulatorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WordReadFaultTest, EndsInTheErrorWithThePortClosed) {
  const FaultCase& c = GetParam();
  sim_.SetMode(c.mode);
  const std::string path = sim_.Path();
  SerialLink link(chooser_);
  ASSERT_EQ(link.ProbeInstrument(), 1u);

  const auto start = Clock::now();
  try {
    link.ReadInstrumentWord(82);
    FAIL() << "the word read returned";
  } catch (const RangeError&) {
    FAIL() << "a range error";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("перестал отвечать"), std::string::npos) << message;
    EXPECT_EQ(link.LastFailure().kind, c.kept);
    EXPECT_EQ(link.LastFailure().text, message);
  }
  if (c.waitsForTheLimit) {
    // Silence is waited for to the limit (the limit itself: WordReadGivesUp).
    EXPECT_GE(Clock::now() - start, 950ms);
  }
  EXPECT_FALSE(link.FComHandle.IsOpen());
  EXPECT_EQ(sim_.HostBytes(), c.hostBytes);

  if (c.mode != Mode::Hangup) {
    // Closed for real: anyone can have the port now.
    platform::SerialPort port;
    EXPECT_TRUE(port.Open(path));
  } else {
    EXPECT_EQ(sim_.Hangups(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WordReadFaultTest,
    ::testing::Values(FaultCase{Mode::MuteAfterProbe, true, {0x37, 0x03}, platform::FailureKind::NoAnswer},
                      // The looped line returns the host's own three bytes; the
                      // data byte never comes.
                      FaultCase{Mode::Echo, true, {0x37, 0x03, 0x00, 0xA5}, platform::FailureKind::NoAnswer},
                      FaultCase{Mode::Hangup, false, {0x37, 0x03, 0x00}, platform::FailureKind::LineFailed}),
    [](const auto& info) {
      std::string name(sim::ModeName(info.param.mode));
      std::erase(name, '-');
      return name;
    });

TEST_F(SimulatorTest, ASilentInstrumentFailsTheWordReadAfterTheLimit) {
  sim_.SetMode(Mode::Silent);
  SerialLink link(chooser_);
  EXPECT_EQ(link.ProbeInstrument(), 0u);
  try {
    link.ReadInstrumentWord(82);
    ADD_FAILURE() << "the word read returned";
  } catch (const Abort&) {
    ADD_FAILURE() << "the silent kind";
  } catch (const Error&) {
    EXPECT_EQ(link.LastFailure().kind, platform::FailureKind::NoAnswer);
  }
  EXPECT_FALSE(link.FComHandle.IsOpen());
}

TEST_F(SimulatorTest, APortTakenBetweenProbeAndWordReadIsBusyAndTheSilentKind) {
  test::PortTakenAtOpen chooser(OPEN_PORT_HELPER, sim_.Path());
  WatchedLink link(chooser);
  ASSERT_EQ(link.ProbeInstrument(), 1u);
  link.readsFailed.clear();
  try {
    link.ReadInstrumentWord(82);
    ADD_FAILURE() << "the word read returned";
  } catch (const PortUnavailable& e) {
    // Shown by nobody in the window; the reason for those that show it.
    EXPECT_EQ(std::string(e.what()), sim_.Path() + ": not opened for the word read: " + chooser.BusyText());
    EXPECT_EQ(link.LastFailure().kind, platform::FailureKind::Busy);
    EXPECT_EQ(link.LastFailure().text, e.what());
  } catch (const Error& e) {
    ADD_FAILURE() << "not the silent kind: " << e.what();
  }
  ASSERT_TRUE(chooser.Taken());
  EXPECT_EQ(link.FComHandle.LastFailure().kind, platform::FailureKind::Busy);
  EXPECT_FALSE(link.FComHandle.IsOpen());
  EXPECT_TRUE(link.readsFailed.empty()) << "a read on a port that did not open";
  // Nothing of the word read crossed the line: the probe byte alone.
  EXPECT_EQ(sim_.HostBytes(), std::vector<uint8_t>{SerialLink::ProbeByte});
}

TEST_F(SimulatorTest, AWordReadOnAPortThatDoesNotOpenSendsNothing) {
  platform::SerialPort holder;
  ASSERT_TRUE(holder.Open(sim_.Path()));
  for (const std::string& text : {sim_.Path(), std::string("/dev/vpo-no-such-port")}) {
    SCOPED_TRACE(text);
    FixedChooser chooser(text);
    SerialLink link(chooser);
    EXPECT_THROW(link.ReadInstrumentWord(82), PortUnavailable);
    EXPECT_EQ(link.LastFailure().kind,
              text == sim_.Path() ? platform::FailureKind::Busy : platform::FailureKind::NoSuchDevice);
    EXPECT_NE(link.LastFailure().text.find(text + ": not opened for the word read: "), std::string::npos)
        << link.LastFailure().text;
  }
  EXPECT_TRUE(sim_.HostBytes().empty());
}

}  // namespace
}  // namespace vpo
