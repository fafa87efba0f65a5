// The simulator's protocol state machine under any sequence of host bytes,
// pauses, new connections and mode changes. Whatever came before, a reply is
// at most an answer and a data byte, each mode keeps its own promise (silent
// says nothing, echo returns the byte, only hang-up mode hangs up), and after
// a mode change a clean word read returns exactly what the memory holds:
// the tests and the Wine harness rely on the simulator being the instrument.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "instrument_protocol.h"

using vpo::fuzz::Check;
using vpo::sim::InstrumentProtocol;
using vpo::sim::Mode;
using vpo::sim::Reply;

namespace {

constexpr Mode kModes[] = {Mode::Normal, Mode::Silent, Mode::MuteAfterProbe,
                           Mode::Echo,   Mode::Noise,  Mode::Hangup};

void CheckReply(const Reply& reply, Mode mode, uint8_t byte) {
  Check(reply.bytes.size() <= 2, "a reply is at most an answer and a data byte");
  Check(!reply.hangUp || mode == Mode::Hangup, "only hang-up mode hangs up");
  Check(!reply.hangUp || reply.bytes.empty(), "a hang-up sends nothing");
  if (mode == Mode::Silent) Check(reply.bytes.empty(), "silent mode says nothing");
  if (mode == Mode::Echo)
    Check(reply.bytes.size() == 1 && reply.bytes[0] == byte, "echo mode returns the byte");
  if (mode == Mode::MuteAfterProbe) {
    Check(reply.bytes.empty() || (byte == InstrumentProtocol::ProbeByte && reply.bytes.size() == 1),
          "mute-after-probe answers a probe byte and nothing else");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vpo::fuzz::Input in(data, size);
  InstrumentProtocol protocol(in.Word());
  auto now = InstrumentProtocol::TimePoint{} + std::chrono::hours(1);
  const auto at = [&](int ms) { return now += std::chrono::milliseconds(ms); };

  while (!in.Empty()) {
    switch (in.Byte() % 6) {
      case 0:
      case 1: {  // a host byte after a pause of 0 to 1020 ms
        const uint8_t byte = in.Byte();
        const Mode mode = protocol.GetMode();
        CheckReply(protocol.HostByte(byte, at(in.Byte() * 4)), mode, byte);
        break;
      }
      case 2:
        protocol.HostOpened();
        break;
      case 3:
        protocol.SetMode(kModes[in.Byte() % std::size(kModes)]);
        break;
      case 4:
        protocol.SetMemoryByte(static_cast<uint16_t>(in.Byte() << 8 | in.Byte()), in.Byte());
        break;
      case 5: {  // a clean read of one byte address, in normal mode
        protocol.SetMode(Mode::Normal);
        const uint16_t address = static_cast<uint16_t>((in.Byte() & 1) << 8 | in.Byte());
        const uint8_t answer = protocol.AnswerByte();
        const uint16_t word = protocol.Word(static_cast<uint8_t>(address / 2));
        const uint8_t expected = address % 2 ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
        Check(protocol.HostByte(InstrumentProtocol::ReadCommand, at(1)) == Reply{{answer}, false},
              "the read command is answered");
        Check(protocol.HostByte(static_cast<uint8_t>(address >> 8), at(1)) == Reply{{answer}, false},
              "the address's high part is answered");
        Check(protocol.HostByte(static_cast<uint8_t>(address), at(1)) == Reply{{answer, expected}, false},
              "the address's low part is answered, then the byte at that address follows");
        Check(protocol.HostByte(expected, at(1)).bytes.empty(), "the echo of the data byte gets no answer");
        break;
      }
    }
  }
  return 0;
}
