// The instrument's protocol state machine on its own: host bytes in, replies
// out, with the arrival times made up by the test.
#include "instrument_protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace vpo::sim {

void PrintTo(const Reply& reply, std::ostream* os) {
  if (reply.hangUp) {
    *os << "hang-up";
    return;
  }
  *os << "{";
  for (size_t i = 0; i < reply.bytes.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s0x%02X", i ? " " : "", reply.bytes[i]);
    *os << hex;
  }
  *os << "}";
}

namespace {

using namespace std::chrono_literals;
using TimePoint = InstrumentProtocol::TimePoint;

constexpr uint8_t A = InstrumentProtocol::DefaultAnswerByte;

// One step of an exchange: a host byte that arrives `atMs` after the start
// (or 1 ms after the step before) and the reply it must get, or an open of
// the line by a host.
struct Step {
  bool open = false;
  int atMs = -1;
  uint8_t byte = 0;
  Reply reply;
};

Step Send(uint8_t byte, std::vector<uint8_t> reply) {
  return {false, -1, byte, {std::move(reply)}};
}
Step SendAt(int ms, uint8_t byte, std::vector<uint8_t> reply) {
  return {false, ms, byte, {std::move(reply)}};
}
Step SendAndHangUp(uint8_t byte) {
  return {false, -1, byte, {{}, true}};
}
Step Open() {
  return {true, -1, 0, {}};
}

struct ExchangeCase {
  std::string name;
  Mode mode;
  std::vector<Step> steps;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
  *os << c.name;
}

class Exchange : public testing::TestWithParam<ExchangeCase> {};

// Memory: word 82 = 1234 (0x04D2, the default) and word 255 = 0xBEEF.
TEST_P(Exchange, EveryHostByteGetsItsReply) {
  InstrumentProtocol protocol(1);
  protocol.SetWord(255, 0xBEEF);
  protocol.SetMode(GetParam().mode);
  const TimePoint start{12h};  // any time base
  int ms = 0;
  const auto& steps = GetParam().steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    if (step.open) {
      protocol.HostOpened();
      continue;
    }
    ms = step.atMs >= 0 ? step.atMs : ms + 1;
    EXPECT_EQ(protocol.HostByte(step.byte, start + std::chrono::milliseconds(ms)), step.reply);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Exchange,
    testing::Values(
        // The word read at 82: high byte from 0x00A5, low byte from 0x00A4,
        // each data byte right after the answer to the address's low part;
        // the echo gets no answer.
        ExchangeCase{"WordReadOf82",
                     Mode::Normal,
                     {Send(0x03, {A}), Send(0x00, {A}), Send(0xA5, {A, 0x04}), Send(0x04, {}),
                      Send(0x03, {A}), Send(0x00, {A}), Send(0xA4, {A, 0xD2}), Send(0xD2, {})}},
        ExchangeCase{
            "ProbeThenWordReadInTheUpperHalf",
            Mode::Normal,
            {Send(0x37, {A}), Send(0x03, {A}), Send(0x01, {A}), Send(0xFF, {A, 0xBE}), Send(0xBE, {}),
             Send(0x03, {A}), Send(0x01, {A}), Send(0xFE, {A, 0xEF}), Send(0xEF, {})}},
        // Whatever the echo holds, the next byte starts afresh.
        ExchangeCase{
            "AnEchoOfTheReadCommandIsStillJustTheEcho",
            Mode::Normal,
            {Send(0x03, {A}), Send(0x00, {A}), Send(0xA5, {A, 0x04}), Send(0x03, {}), Send(0xA5, {A})}},
        ExchangeCase{"AddressesWrapAt512",
                     Mode::Normal,
                     {Send(0x03, {A}), Send(0x02, {A}), Send(0xA5, {A, 0x04}), Send(0x04, {})}},
        ExchangeCase{
            "Silent", Mode::Silent, {Send(0x37, {}), Send(0x03, {}), Send(0x00, {}), Send(0xA5, {})}},
        ExchangeCase{"Echo",
                     Mode::Echo,
                     {Send(0x37, {0x37}), Send(0x03, {0x03}), Send(0x00, {0x00}), Send(0xA5, {0xA5})}},
        // Each connection: the probe is answered, the word read that follows
        // on a connection of its own is not; the next probe is answered again.
        ExchangeCase{"MuteAfterProbeOnEveryConnection",
                     Mode::MuteAfterProbe,
                     {Send(0x37, {A}), Send(0x37, {}), Open(), Send(0x03, {}), Send(0x00, {}), Send(0xA5, {}),
                      Open(), Send(0x37, {A}), Send(0x03, {}), Open(), Open(), Send(0x37, {A})}},
        ExchangeCase{"MuteAfterProbeAnswersOneProbePerConnection",
                     Mode::MuteAfterProbe,
                     {Send(0x03, {}), Send(0x00, {}), Send(0x37, {A}), Send(0x37, {}), Open(), Send(0x06, {}),
                      Send(0x37, {A})}},
        ExchangeCase{"HangupWhenTheAddressComes",
                     Mode::Hangup,
                     {Send(0x37, {A}), Send(0x03, {A}), SendAndHangUp(0x00), Send(0x00, {A}), Send(0x03, {A}),
                      SendAndHangUp(0x00)}},
        // The pause rule: more than 500 ms between two host bytes ends an
        // unfinished read; exactly 500 ms does not.
        ExchangeCase{"PauseOfMoreThan500msEndsTheRead",
                     Mode::Normal,
                     {SendAt(0, 0x03, {A}), SendAt(100, 0x00, {A}), SendAt(601, 0xA5, {A}),
                      SendAt(602, 0x03, {A}), SendAt(603, 0x00, {A}), SendAt(604, 0xA4, {A, 0xD2})}},
        ExchangeCase{"PauseOfExactly500msKeepsTheRead",
                     Mode::Normal,
                     {SendAt(0, 0x03, {A}), SendAt(500, 0x00, {A}), SendAt(1000, 0xA5, {A, 0x04}),
                      SendAt(1500, 0x04, {})}},
        ExchangeCase{"PauseEndsTheWaitForTheEcho",
                     Mode::Normal,
                     {SendAt(0, 0x03, {A}), SendAt(1, 0x00, {A}), SendAt(2, 0xA5, {A, 0x04}),
                      SendAt(503, 0x03, {A}), SendAt(504, 0x00, {A}), SendAt(505, 0xA4, {A, 0xD2})}},
        // A pause between whole reads changes nothing.
        ExchangeCase{"PauseWhileIdleChangesNothing",
                     Mode::Normal,
                     {SendAt(0, 0x37, {A}), SendAt(5000, 0x03, {A}), SendAt(5001, 0x00, {A}),
                      SendAt(5002, 0xA5, {A, 0x04})}}),
    [](const auto& info) { return info.param.name; });

TEST(Protocol, AnswerByteOfAnyValueAndTheDataStillFollows) {
  for (const uint8_t answer : {0x00, 0xFF, 0x03}) {
    SCOPED_TRACE(int(answer));
    InstrumentProtocol protocol(1);
    protocol.SetAnswerByte(answer);
    const TimePoint t{};
    EXPECT_EQ(protocol.HostByte(0x03, t), (Reply{{answer}}));
    EXPECT_EQ(protocol.HostByte(0x00, t), (Reply{{answer}}));
    EXPECT_EQ(protocol.HostByte(0xA4, t), (Reply{{answer, 0xD2}}));
  }
}

TEST(Protocol, SetModeEndsAnUnfinishedReadAndRearmsTheProbe) {
  InstrumentProtocol protocol(1);
  const TimePoint t{};
  protocol.HostByte(0x03, t);
  protocol.HostByte(0x00, t);
  protocol.SetMode(Mode::Normal);
  EXPECT_EQ(protocol.HostByte(0xA5, t), (Reply{{A}}));  // a plain byte now, not the address

  protocol.SetMode(Mode::MuteAfterProbe);
  EXPECT_EQ(protocol.HostByte(0x37, t), (Reply{{A}}));
  EXPECT_EQ(protocol.HostByte(0x37, t), Reply{});
  protocol.SetMode(Mode::MuteAfterProbe);
  EXPECT_EQ(protocol.HostByte(0x37, t), (Reply{{A}}));
}

TEST(Protocol, NoiseKeepsTheExchangeButNotTheValues) {
  InstrumentProtocol protocol(7);
  protocol.SetMode(Mode::Noise);
  const TimePoint t{};
  std::set<uint8_t> seen;
  for (int read = 0; read < 20; ++read) {
    for (const uint8_t byte : {0x03, 0x00}) {
      const Reply reply = protocol.HostByte(byte, t);
      ASSERT_EQ(reply.bytes.size(), 1u);
      seen.insert(reply.bytes[0]);
    }
    const Reply last = protocol.HostByte(0xA5, t);
    ASSERT_EQ(last.bytes.size(), 2u);  // the answer, then the data
    seen.insert(last.bytes.begin(), last.bytes.end());
    EXPECT_EQ(protocol.HostByte(last.bytes[1], t), Reply{});  // the echo
  }
  EXPECT_GT(seen.size(), 20u);
}

// Word W is what a word read over the line gives: its high byte from byte
// address 2W + 1, its low byte from 2W, whether the memory was filled byte
// by byte (addresses taken modulo 512) or a word at a time.
TEST(Protocol, WordIsWhatAWordReadOverTheLineGives) {
  InstrumentProtocol protocol(1);
  // The second pass, at 512..1023, lands on the first and overwrites it.
  for (uint16_t a = 0; a < 1024; ++a) protocol.SetMemoryByte(a, static_cast<uint8_t>(a * 7 + a / 512));
  protocol.SetWord(200, 0x80FF);
  const TimePoint t{};
  auto readByte = [&](uint16_t address) {
    protocol.HostByte(InstrumentProtocol::ReadCommand, t);
    protocol.HostByte(static_cast<uint8_t>(address >> 8), t);
    const Reply reply = protocol.HostByte(static_cast<uint8_t>(address), t);
    EXPECT_EQ(reply.bytes.size(), 2u);
    const uint8_t data = reply.bytes.size() == 2 ? reply.bytes[1] : 0;
    protocol.HostByte(data, t);  // the echo
    return data;
  };
  for (const int w : {0, 1, 82, 127, 128, 200, 255}) {
    SCOPED_TRACE(w);
    const uint8_t high = readByte(static_cast<uint16_t>(2 * w + 1));
    const uint8_t low = readByte(static_cast<uint16_t>(2 * w));
    EXPECT_EQ(protocol.Word(static_cast<uint8_t>(w)), high << 8 | low);
    const uint16_t expected = w == 200
                                  ? 0x80FF
                                  : static_cast<uint16_t>(static_cast<uint8_t>((2 * w + 513) * 7 + 1) << 8 |
                                                          static_cast<uint8_t>((2 * w + 512) * 7 + 1));
    EXPECT_EQ(protocol.Word(static_cast<uint8_t>(w)), expected);
  }
}

TEST(Protocol, ModeNamesRoundTrip) {
  for (const Mode mode :
       {Mode::Normal, Mode::Silent, Mode::MuteAfterProbe, Mode::Echo, Mode::Noise, Mode::Hangup})
    EXPECT_EQ(ParseMode(ModeName(mode)), mode);
  for (const char* name : {"", "Normal", "mute", "hang-up"}) EXPECT_EQ(ParseMode(name), std::nullopt) << name;
}

}  // namespace
}  // namespace vpo::sim
