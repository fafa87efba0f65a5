#pragma once
// What WriteStandard does for a file, a pipe or a terminal on every system:
// the bytes through the C library's stream.

#include <cstdio>
#include <string_view>

#include "platform/failure.h"

namespace vpo::platform {

// Writes all of `bytes` to `file` and flushes it; kind WriteFailed, with the
// system's reason, when not all of it could be written.
Failure WriteToFile(std::FILE* file, std::string_view bytes);

}  // namespace vpo::platform
