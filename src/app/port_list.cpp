/*
 * Builds and refreshes the port box's items. PortItems passes the work to SerialPortChoices, and
 * UpdatedPortList maps the current and chosen indices of the old list onto the new one.
 */
#include "app/port_list.h"

#include <algorithm>

#include "links/serial_port_names.h"

namespace vpo::app {

std::vector<std::string> PortItems(const std::string& deviceDir) {
  return SerialPortChoices(deviceDir);
}

std::optional<PortListUpdate> UpdatedPortList(const std::vector<std::string>& listed,
                                              std::vector<std::string> present, int current, int chosen) {
  if (present == listed) return std::nullopt;
  const auto indexAfter = [&](int index) {
    if (index < 0 || static_cast<size_t>(index) >= listed.size()) return -1;
    // Fixed items keep their index. An adapter is looked up by name only among the new list's
    // adapters, so an adapter whose earlier neighbour was unplugged moves up one index.
    if (index < kComPortItemCount) return index;
    const auto at = std::find(present.begin() + std::min<std::ptrdiff_t>(kComPortItemCount, present.size()),
                              present.end(), listed[static_cast<size_t>(index)]);
    return at == present.end() ? -1 : static_cast<int>(at - present.begin());
  };
  PortListUpdate update;
  update.current = indexAfter(current);
  update.chosen = indexAfter(chosen);
  update.items = std::move(present);
  return update;
}

}  // namespace vpo::app
