#pragma once
// How many more files, devices and pipes this process may open now: for work
// that opens many ports at the same time and must stay within the process's
// limit rather than fail part-way through.

#include <cstddef>
#include <optional>

namespace vpo::platform {

struct DescriptorUse {
  size_t limit = 0;  // how many the process may hold open at once
  size_t open = 0;   // how many it holds now

  size_t Free() const { return open < limit ? limit - open : 0; }
};

// POSIX: the soft RLIMIT_NOFILE and the descriptors open now (counted in
// /proc/self/fd, or tried one by one where /proc is not mounted); a process
// that cannot open even that folder has none free. Nothing when there is no
// limit. Windows: nothing, since a process's handles are bounded by memory
// alone.
std::optional<DescriptorUse> Descriptors();

}  // namespace vpo::platform
