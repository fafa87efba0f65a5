/*
 * Writes a byte string through a C stream and reports a short or failed write as WriteFailed.
 */
#include "platform/console/file_write.h"

#include <cerrno>
#include <cstring>

namespace vpo::platform {

Failure WriteToFile(std::FILE* file, std::string_view bytes) {
  // Cleared so that a stale errno is not reported; when nothing sets it, the text is a generic
  // "write error".
  errno = 0;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (written == bytes.size() && std::fflush(file) == 0 && !std::ferror(file)) return {};
  const int error = errno;
  return {FailureKind::WriteFailed, error != 0 ? std::strerror(error) : "write error"};
}

}  // namespace vpo::platform
