#include "links/serial_link.h"

#include <utility>

#include "links/errors.h"

namespace vpo {
namespace {

// Closes the port when an operation ends, by return or by exception: the
// port is opened without sharing, so one left open would refuse the next.
class PortCloser {
 public:
  explicit PortCloser(platform::SerialPort& port) : port_(port) {}
  ~PortCloser() { port_.Close(); }
  PortCloser(const PortCloser&) = delete;
  PortCloser& operator=(const PortCloser&) = delete;

 private:
  platform::SerialPort& port_;
};

// Ends the word read's deadline on every way out of it.
class DeadlineEnd {
 public:
  explicit DeadlineEnd(std::optional<std::chrono::steady_clock::time_point>& deadline)
      : deadline_(deadline) {}
  ~DeadlineEnd() { deadline_.reset(); }
  DeadlineEnd(const DeadlineEnd&) = delete;
  DeadlineEnd& operator=(const DeadlineEnd&) = delete;

 private:
  std::optional<std::chrono::steady_clock::time_point>& deadline_;
};

}  // namespace

SerialLink::SerialLink(const PortChooser& chooser) : chooser_(chooser) {}

void SerialLink::OpenComPort() {
  failure_ = {};
  platform::Result<std::string> name = ComPortName(chooser_.PortText(), chooser_.PortItemIndex());
  portName_ = std::move(name.value);
  // Before anything is opened.
  if (name.failure) Raise(std::move(name.failure));
  FComHandle.Open(portName_);

  // The four line fields change; everything else goes back as the port had it.
  FComHandle.GetState(FDcb);
  FDcb.BaudRate = 9600;
  FDcb.ByteSize = 8;
  FDcb.Parity = platform::kNoParity;
  FDcb.StopBits = platform::kOneStopBit;
  FComHandle.SetState(FDcb);

  FComHandle.GetTimeouts(FTimeouts);
  FTimeouts.ReadTotalTimeoutMultiplier = ReadTimeoutPerByteMs;
  if (FTimeouts.WriteTotalTimeoutMultiplier == 0 && FTimeouts.WriteTotalTimeoutConstant == 0) {
    FTimeouts.WriteTotalTimeoutConstant = WriteTimeoutMs;
  }
  FComHandle.SetTimeouts(FTimeouts);

  // Whatever waited in the port's input queue came before the first byte of
  // this operation, from an earlier program or exchange: it answers nothing.
  FComHandle.PurgeInput();
}

const platform::Failure& SerialLink::LastFailure() const {
  return failure_ ? failure_ : FComHandle.LastFailure();
}

void SerialLink::Raise(platform::Failure failure) {
  failure_ = std::move(failure);
  switch (failure_.kind) {
    case platform::FailureKind::OutOfRange:
      throw RangeError(failure_.text);
    case platform::FailureKind::BadPortName:
      throw PortNameError(failure_.text);
    case platform::FailureKind::NoAnswer:
    case platform::FailureKind::LineFailed:
      throw Error(failure_.text);
    default:
      throw PortUnavailable(failure_.text);
  }
}

std::chrono::steady_clock::time_point SerialLink::Now() const {
  return std::chrono::steady_clock::now();
}

void SerialLink::SendByte(uint8_t byte) {
  FTxByte = byte;
  FComHandle.WriteByte(&FTxByte, &FBytesWritten);
}

bool SerialLink::ReadOnce() {
  return FComHandle.ReadByte(&FRxByte, &FBytesRead);
}

uint8_t SerialLink::PollByte() {
  ReadOnce();
  return static_cast<uint8_t>(FBytesRead);
}

uint8_t SerialLink::WaitByte() {
  const auto start = Now();
  FBytesRead = 0;
  while (FBytesRead == 0) {
    const bool failed = !ReadOnce();
    if (FBytesRead != 0) break;
    if (failed) Raise(StoppedAnswering(GiveUp::ReadFailed));
    const auto now = Now();
    if (now - start >= WaitByteLimit) Raise(StoppedAnswering(GiveUp::Silent));
    if (wordDeadline_ && now >= *wordDeadline_) Raise(StoppedAnswering(GiveUp::TooSlow));
  }
  return FRxByte;
}

uint8_t SerialLink::SendAndWait(uint8_t byte) {
  SendByte(byte);
  return WaitByte();
}

uint8_t SerialLink::WaitAndEcho() {
  const uint8_t byte = WaitByte();
  SendByte(byte);
  return byte;
}

platform::Failure SerialLink::StoppedAnswering(GiveUp why) const {
  platform::Failure failure{platform::FailureKind::NoAnswer,
                            "Прибор на порту " + PortDisplayName(portName_) + " перестал отвечать: "};
  switch (why) {
    case GiveUp::ReadFailed:
      failure.kind = platform::FailureKind::LineFailed;
      failure.text += "порт закрыт или отключён.";
      break;
    case GiveUp::Silent:
      failure.text += "нет ответа дольше 1 с.";
      break;
    case GiveUp::TooSlow:
      failure.text += "слово не прочитано за 1,5 с.";
      break;
  }
  return failure;
}

uint32_t SerialLink::ProbeInstrument() {
  OpenComPort();
  PortCloser closer(FComHandle);
  int32_t emptyPolls = 0;
  SendByte(ProbeByte);
  FBytesRead = 0;
  while (FBytesRead == 0) {
    if (PollByte() == 0) {
      ++emptyPolls;
      if (emptyPolls > EmptyPollLimit) break;
    }
  }
  return FBytesRead;
}

int32_t SerialLink::ReadInstrumentWord(uint8_t W) {
  wordDeadline_ = Now() + WordReadLimit;
  const DeadlineEnd deadlineEnd(wordDeadline_);
  OpenComPort();
  PortCloser closer(FComHandle);
  // Taken by another program since the probe, or gone: no byte of the read
  // can cross, and the instrument is neither silent nor found.
  if (!FComHandle.IsOpen()) {
    platform::Failure why = FComHandle.LastFailure();
    if (!why) why = {platform::FailureKind::Other, "not opened"};
    why.text = PortDisplayName(portName_) + ": not opened for the word read: " + why.text;
    Raise(std::move(why));
  }
  const unsigned highAddress = 2u * W + 1;
  const unsigned lowAddress = 2u * W;

  SendAndWait(ReadCommand);
  SendAndWait(static_cast<uint8_t>(highAddress / 256));
  SendAndWait(static_cast<uint8_t>(highAddress % 256));
  const uint8_t H = WaitAndEcho();

  SendAndWait(ReadCommand);
  SendAndWait(static_cast<uint8_t>(lowAddress / 256));
  SendAndWait(static_cast<uint8_t>(lowAddress % 256));
  const uint8_t L = WaitAndEcho();

  return static_cast<int32_t>(H) * 256 + static_cast<int32_t>(L);
}

}  // namespace vpo
