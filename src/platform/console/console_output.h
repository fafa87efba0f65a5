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

enum class StandardStream { Output, Error };

// What a file or a pipe gets.
enum class OutputBytes {
  // Text for people and for the scripts of the system: on Windows in the
  // output code page of the program's console (866 or 1251 on a Russian
  // system, what cmd's type, findstr and for /f and PowerShell read), a
  // character that the code page lacks written as '?'; UTF-8 without a
  // console, and on every other system.
  Text,
  // UTF-8 everywhere (JSON, which is UTF-8 by definition).
  Utf8,
};

// Writes all of `utf8` to the stream and flushes it. A Windows console gets
// the text as UTF-16, which it shows whatever its code page (the C library's
// byte output would not); a file, a pipe or a terminal gets `bytes`.
// Kind WriteFailed when not all of it could be written; None when it was.
Failure WriteStandard(StandardStream stream, std::string_view utf8, OutputBytes bytes = OutputBytes::Text);

}  // namespace vpo::platform
