#include "platform/serial/system_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vpo::platform {

Result<std::string> ReadSystemFile(const std::string& path, bool* missing) {
  Result<std::string> text;
  if (missing != nullptr) *missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (missing != nullptr && (errno == ENOENT || errno == ENOTDIR)) {
      *missing = true;
      return text;
    }
    text.failure = {FailureKind::CheckFailed, path + ": " + std::strerror(errno)};
    return text;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text.failure = {FailureKind::CheckFailed, path + ": " + std::strerror(errno)};
      text.value.clear();
    }
    if (n <= 0) break;
    text.value.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace vpo::platform
