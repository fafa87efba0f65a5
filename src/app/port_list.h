#pragma once
// The list of the port box, for every front-end: "COM1" .. "COM30", then the
// USB serial adapters present when the list opens. An adapter plugged in
// while the program runs shows the next time the list opens; one pulled out
// goes. The box's edit text is never touched by this.

#include <optional>
#include <string>
#include <vector>

namespace vpo::app {

// The items to offer now (adapters: device nodes under `deviceDir` on
// Linux; on Windows the adapters are COM ports already, so only the thirty).
std::vector<std::string> PortItems(const std::string& deviceDir = "/dev");

// The list after it has been brought up to date, with the list's current
// item and the operator's chosen item (-1: none) carried over.
struct PortListUpdate {
  std::vector<std::string> items;
  int current = -1;
  int chosen = -1;
  friend bool operator==(const PortListUpdate&, const PortListUpdate&) = default;
};

// `listed` is what the box shows, `present` what PortItems gives now;
// `current` and `chosen` index `listed`. Nothing when the list is up to date
// already. Otherwise the fixed items keep their places, and an adapter that
// is current or chosen stays so, wherever it moves, while it is present; one
// that has gone leaves no item current or chosen.
std::optional<PortListUpdate> UpdatedPortList(const std::vector<std::string>& listed,
                                              std::vector<std::string> present, int current, int chosen);

}  // namespace vpo::app
