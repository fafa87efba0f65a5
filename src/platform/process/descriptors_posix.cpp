// The descriptor limit of a POSIX process, and how much of it is in use.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/process/descriptors.h"

namespace vpo::platform {
namespace {

// Where /proc is not mounted: every number below the limit tried. A limit in
// the millions is no limit to be careful about; numbers beyond this are left
// alone and taken as free.
constexpr size_t kMostTried = size_t{1} << 16;

// Descriptors open below `limit`: one numbered at or above it (inherited
// from a parent with a higher limit) takes up none of the numbers that an
// open can still be given.
std::optional<size_t> CountedInProc(size_t limit) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    // Not even this one descriptor could be had.
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) return limit;
    return std::nullopt;
  }
  const int own = dirfd(dir);
  size_t open = 0;
  while (const dirent* entry = readdir(dir)) {
    size_t fd = 0;
    const char* name = entry->d_name;
    const char* end = name + std::strlen(name);
    if (std::from_chars(name, end, fd).ptr != end || name == end) continue;
    if (fd < limit && fd != static_cast<size_t>(own)) ++open;
  }
  closedir(dir);
  return open;
}

size_t Tried(size_t limit) {
  size_t open = 0;
  for (size_t fd = 0; fd < std::min(limit, kMostTried); ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
  }
  return open;
}

}  // namespace

std::optional<DescriptorUse> Descriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  DescriptorUse use;
  use.limit = static_cast<size_t>(limit.rlim_cur);
  const std::optional<size_t> counted = CountedInProc(use.limit);
  use.open = std::min(counted ? *counted : Tried(use.limit), use.limit);
  return use;
}

}  // namespace vpo::platform
