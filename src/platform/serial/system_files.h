#pragma once
// Linux only: the small text files of /proc and sysfs that the serial
// backend reads before it opens a port, read so that a failure is told
// apart from a file that is not there.

#include <string>

#include "platform/failure.h"

namespace vpo::platform {

// The whole text of the file at `path`. When `missing` is given, a file that
// is not there (ENOENT, ENOTDIR) sets it and gives an empty text with no
// failure; every other failure has kind CheckFailed and says which file and
// why ("/proc/consoles: Too many open files").
Result<std::string> ReadSystemFile(const std::string& path, bool* missing = nullptr);

}  // namespace vpo::platform
