/*
 * Turns the simulator's command line into a SimulatorOptions value and then applies it to an
 * InstrumentSimulator. ParseSimulatorOptions walks argv once, setting flags and collecting values,
 * and returns a message at the first bad argument. ApplySimulatorOptions then sets line timing and
 * each word in the order given, and sets the mode and answer byte only when they were given. The
 * link path is parsed here but not applied.
 */
#include "simulator_options.h"

#include <charconv>
#include <string_view>

#include "instrument_simulator.h"

namespace vpo::sim {
namespace {

// Decimal, or hexadecimal after "0x".
template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  int base = 10;
  // The prefix is removed before the empty check, so "0x" alone is rejected rather than read as 0.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  // All of the text must be consumed: "12a" stops at 'a' and fails, and a value too large for T
  // gives result_out_of_range and fails too.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::string> ParseSimulatorOptions(int argc, const char* const* argv,
                                                 SimulatorOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "--option=value" or "--option value".
    auto is = [&](std::string_view option) {
      // Matches the bare option or "option=...", but not a longer name that only starts with it,
      // so "--words" is not "--word".
      return arg == option ||
             (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
    };
    auto value = [&](std::string_view option) -> std::optional<std::string_view> {
      // In the '=' form the value is everything after '='; "--word=" gives an empty value, which
      // --word, --answer and --link each reject.
      if (arg.size() > option.size()) return arg.substr(option.size() + 1);
      if (i + 1 >= argc) return std::nullopt;
      // Otherwise the next argument is taken as the value, whatever it is, so "--link --log" sets
      // the link to "--log" and skips it as an option.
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
      // A missing value becomes empty and so gets the same error as a malformed one.
      const std::string_view text = value("--word").value_or("");
      const size_t eq = text.find('=');
      unsigned address = 0, word = 0;
      // The ranges are checked on the unsigned results before the casts below, so "256=1" or
      // "1=70000" is rejected rather than truncated.
      if (eq == std::string_view::npos || !ParseNumber(text.substr(0, eq), &address) ||
          !ParseNumber(text.substr(eq + 1), &word) || address > 255 || word > 65535)
        return "--word wants A=V with A 0..255 and V 0..65535, not '" + std::string(text) + "'";
      options.words.emplace_back(static_cast<uint8_t>(address), static_cast<uint16_t>(word));
    } else if (is("--mode")) {
      const std::string_view name = value("--mode").value_or("");
      options.mode = ParseMode(name);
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

void ApplySimulatorOptions(const SimulatorOptions& options, InstrumentSimulator& sim) {
  sim.SetLineTiming(options.lineTiming);
  for (const auto& [address, word] : options.words) sim.SetWord(address, word);
  if (options.mode) sim.SetMode(*options.mode);
  if (options.answer) sim.SetAnswerByte(*options.answer);
}

}  // namespace vpo::sim
