#pragma once
// The second link: the instrument's byte protocol on the chosen COM port,
// built on five one-byte primitives.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "links/port_chooser.h"
#include "links/serial_port_names.h"
#include "platform/serial/serial_port.h"

namespace vpo {

class SerialLink {
 public:
  static constexpr uint8_t ProbeByte = 0x37;
  static constexpr uint8_t ReadCommand = 0x03;
  static constexpr int32_t EmptyPollLimit = 10;
  static constexpr uint32_t ReadTimeoutPerByteMs = 40;
  // WaitByte gives up when no byte has come for this long.
  static constexpr std::chrono::milliseconds WaitByteLimit{1000};
  // A word read gives up when it has not ended this long after its open,
  // however steadily the bytes come.
  static constexpr std::chrono::milliseconds WordReadLimit{1500};
  // A port that reports no write time-out at all gets this one, so that a
  // line held by hardware flow control cannot block a write for ever.
  static constexpr uint32_t WriteTimeoutMs = 1000;

  explicit SerialLink(const PortChooser& chooser);
  virtual ~SerialLink() = default;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // The protocol. Both open the port first and close it before they return
  // or throw. A port that cannot be opened makes the probe return 0 at once.
  // ProbeInstrument sends ProbeByte and polls at most EmptyPollLimit + 1
  // times for any answer; non-zero when one came.
  uint32_t ProbeInstrument();
  // The word at word address W, 0..65535: the high byte (byte address
  // 2W+1), then the low byte (2W), each as ReadCommand and the two address
  // bytes, every one answered, then the data byte, which is echoed back.
  // Throws vpo::Error ("the instrument on <port> stopped answering") when a
  // byte it waits for does not come, or when the whole read has not ended
  // WordReadLimit after its open; vpo::PortUnavailable, the silent kind,
  // when the port does not open (busy, gone: nothing crossed the line, and
  // nothing is known about the instrument), with LastFailure() of the port's
  // own kind.
  int32_t ReadInstrumentWord(uint8_t W);

  // The link. OpenComPort opens the chosen port, sets 9600 bit/s, 8 data
  // bits, no parity, one stop bit and a 40 ms read time-out per byte, and
  // drops any bytes already waiting in the port (left by an earlier program
  // or exchange, they are no answer). It throws vpo::RangeError for a port
  // text of fewer than 4 characters and vpo::PortNameError for a text that
  // names no port, before anything is opened. A port that cannot be opened
  // leaves FComHandle closed: writes then send nothing and reads return at
  // once with no byte.
  void OpenComPort();
  // The primitives are virtual only so that tests can watch the calls.
  virtual void SendByte(uint8_t byte);
  virtual uint8_t PollByte();  // bytes delivered by one read: 1 or 0
  // Reads until a byte comes; throws vpo::Error after WaitByteLimit without
  // one, past the word read's limit, or at once when a read fails (port
  // closed, hung up, not opened).
  virtual uint8_t WaitByte();
  uint8_t SendAndWait(uint8_t byte);
  uint8_t WaitAndEcho();

  // The port name that the latest OpenComPort used ("" before the first, and
  // after one whose text named no port).
  const std::string& PortName() const { return portName_; }

  // Why the link failed since the latest OpenComPort began: the port text
  // that names no port (kind OutOfRange or BadPortName), the instrument that
  // stopped answering (NoAnswer, or LineFailed when a read failed), the port
  // that did not open for the word read (the port's own kind), each as the
  // exception raised for it says it; otherwise the port's own LastFailure
  // (an open that failed, a line that failed). Kind None when nothing has
  // failed.
  const platform::Failure& LastFailure() const;

  // The link's state, open to tests and diagnostics.
  platform::SerialPort FComHandle;
  platform::SerialDcb FDcb{};
  uint32_t FBytesRead = 0;
  uint32_t FBytesWritten = 0;
  platform::SerialTimeouts FTimeouts{};
  uint8_t FRxByte = 0;
  uint8_t FTxByte = 0;

 protected:
  // One read into FRxByte; false when it failed rather than timed out. The
  // one read that every primitive makes, and the clock by which the link
  // gives up: virtual only so that tests can play the line and the time.
  virtual bool ReadOnce();
  virtual std::chrono::steady_clock::time_point Now() const;

 private:
  enum class GiveUp { ReadFailed, Silent, TooSlow };

  platform::Failure StoppedAnswering(GiveUp why) const;
  // Keeps `failure` and throws the exception that stands for its kind (the
  // link's own kinds; any other is the port's refusal to open): the one
  // place where the link throws.
  [[noreturn]] void Raise(platform::Failure failure);

  const PortChooser& chooser_;
  std::string portName_;
  platform::Failure failure_;
  // While a word read runs: when it must have ended.
  std::optional<std::chrono::steady_clock::time_point> wordDeadline_;
};

}  // namespace vpo
