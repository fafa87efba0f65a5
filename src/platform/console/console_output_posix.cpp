// Standard streams on POSIX systems: the bytes as they are; SIGPIPE ignored,
// so that a closed pipe is an EPIPE from the write.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console/console_output.h"

namespace vpo::platform {

void ReportBrokenPipesAsErrors() {
  signal(SIGPIPE, SIG_IGN);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

Failure WriteStandard(StandardStream stream, std::string_view utf8) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  errno = 0;
  const size_t written = std::fwrite(utf8.data(), 1, utf8.size(), file);
  if (written == utf8.size() && std::fflush(file) == 0 && !std::ferror(file)) return {};
  const int error = errno;
  return {FailureKind::WriteFailed, error != 0 ? std::strerror(error) : "write error"};
}

}  // namespace vpo::platform
