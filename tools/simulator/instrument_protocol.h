#pragma once
// The instrument's side of the serial protocol as a plain state machine: one
// host byte in, the instrument's reply out. It owns no descriptor, thread or
// clock: the caller says when each byte arrived and when a host opened the
// line, and carries the reply to the line itself (InstrumentSimulator does
// that on a pseudo-terminal).
//
// The instrument: every byte from the host is answered with one byte
// (AnswerByte, default 0x06). The read command 0x03 starts a byte read: the
// command and the two address bytes that follow (high part, then low part)
// are each answered, then the data byte at that address of a 512-byte memory
// (the address taken modulo 512) follows at once, and the next host byte is
// taken as its echo, with no answer. A pause of more than 500 ms between two
// host bytes ends an unfinished byte read, so the later byte starts afresh.
// Word W occupies byte addresses 2W (low byte) and 2W+1 (high). The memory
// starts all zero except word 82, which holds 1234.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace vpo::sim {

enum class Mode {
  Normal,          // the instrument as described above
  Silent,          // never answers
  MuteAfterProbe,  // answers one probe byte 0x37 per connection (each open
                   // of the line by a host), and nothing else
  Echo,            // returns every byte it receives, like a looped line
  Noise,           // answers and data bytes are random
  Hangup,          // closes its end when a byte read's address comes (the
                   // line then reports a hang-up to the host)
};

// "normal", "silent", "mute-after-probe", "echo", "noise", "hangup".
std::optional<Mode> ParseMode(std::string_view name);
std::string_view ModeName(Mode mode);

// What the instrument does about one host byte.
struct Reply {
  std::vector<uint8_t> bytes;  // sent back at once, in this order
  bool hangUp = false;         // instead: it closes its end of the line

  bool operator==(const Reply&) const = default;
};

class InstrumentProtocol {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr size_t MemorySize = 512;
  static constexpr uint8_t DefaultAnswerByte = 0x06;
  static constexpr uint8_t ReadCommand = 0x03;
  static constexpr uint8_t ProbeByte = 0x37;
  // A longer pause between two host bytes ends an unfinished byte read.
  static constexpr std::chrono::milliseconds UnfinishedReadTimeout{500};

  // `seed` drives the random bytes of the noise mode.
  explicit InstrumentProtocol(uint32_t seed = std::random_device{}());

  // A byte from the host that arrived at `arrived` (any steady time base;
  // only the differences between calls count).
  Reply HostByte(uint8_t byte, TimePoint arrived);
  // A host has opened the line: a new connection (rearms mute-after-probe).
  void HostOpened();

  // Also ends any unfinished byte read and rearms mute-after-probe.
  void SetMode(Mode mode);
  Mode GetMode() const { return mode_; }
  void SetAnswerByte(uint8_t value) { answerByte_ = value; }
  uint8_t AnswerByte() const { return answerByte_; }

  void SetWord(uint8_t wordAddress, uint16_t value);
  uint16_t Word(uint8_t wordAddress) const;
  void SetMemoryByte(uint16_t byteAddress, uint8_t value);  // address modulo 512

 private:
  enum class State { Idle, AddressHigh, AddressLow, AwaitEcho };

  uint8_t Answer();  // the answer byte, random in noise mode
  Reply ByteRead(uint8_t byte);

  std::array<uint8_t, MemorySize> memory_{};
  Mode mode_ = Mode::Normal;
  uint8_t answerByte_ = DefaultAnswerByte;
  State state_ = State::Idle;
  uint16_t address_ = 0;
  bool probeArmed_ = true;
  std::optional<TimePoint> lastHostByte_;
  std::mt19937 random_;
};

}  // namespace vpo::sim
