#pragma once
// Standard output and standard error of the command-line programs, which
// write UTF-8 text.

#include <string_view>

#include "platform/failure.h"

namespace vpo::platform {

// A write to a pipe whose reader has gone fails with an error that the
// program sees and reports (POSIX: SIGPIPE is ignored, so the write returns
// EPIPE instead of ending the process). Nothing to do on Windows.
void ReportBrokenPipesAsErrors();

// While one exists, a Windows console shows UTF-8 text as it should: its
// output code page (866 or 1251 on a Russian system) is switched to UTF-8,
// and put back when this ends, also when the run is ended with Ctrl+C or the
// console is closed. Nothing happens elsewhere, or without a console.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
};

enum class StandardStream { Output, Error };

// Writes all of `utf8` to the stream and flushes it. A Windows console gets
// the text as UTF-16, which it shows whatever its code page (the C library's
// byte output would not); a file, a pipe or a terminal gets the UTF-8 bytes.
// Kind WriteFailed when not all of it could be written; None when it was.
Failure WriteStandard(StandardStream stream, std::string_view utf8);

}  // namespace vpo::platform
