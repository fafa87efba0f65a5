#pragma once
// Linux only: the small text files of /proc and sysfs that the serial
// backend reads before it opens a port, read so that a failure is told
// apart from a file that is not there, and taken apart into lines and words.

#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

// The whole text of the file at `path`. When `missing` is given, a file that
// is not there (ENOENT, ENOTDIR) sets it and gives an empty text with no
// failure; every other failure is a CheckFailure and says which file and
// why ("/proc/consoles: Too many open files").
Result<std::string> ReadSystemFile(const std::string& path, bool* missing = nullptr);

// Why a look at `what` that failed with `error` could not be made: kind
// OutOfResources when this process or the system is short of descriptors or
// memory (nothing is known about the port then, and a caller may try again
// with more room), CheckFailed otherwise.
Failure CheckFailure(const std::string& what, int error);

// The lines of such a text, without their line ends.
std::vector<std::string_view> TextLines(std::string_view text);

// The words of a line, or of a whole text: separated by blanks, tabs and
// line ends.
std::vector<std::string_view> TextWords(std::string_view text);

}  // namespace vpo::platform
