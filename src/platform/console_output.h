#pragma once
// Standard output of the command-line programs.

namespace vpo::platform {

// A write to a pipe whose reader has gone fails with an error that the
// program sees and reports (POSIX: SIGPIPE is ignored, so the write returns
// EPIPE instead of ending the process). Nothing to do on Windows.
void ReportBrokenPipesAsErrors();

}  // namespace vpo::platform
