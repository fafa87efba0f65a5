// Standard streams on POSIX systems: the bytes as they are; SIGPIPE ignored,
// so that a closed pipe is an EPIPE from the write.
#include <signal.h>

#include <cstdio>

#include "platform/console/console_output.h"
#include "platform/console/file_write.h"

namespace vpo::platform {

void ReportBrokenPipesAsErrors() {
  signal(SIGPIPE, SIG_IGN);
}

Failure WriteStandard(StandardStream stream, std::string_view utf8, OutputBytes) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  return WriteToFile(file, utf8);
}

}  // namespace vpo::platform
