#pragma once
// The life of the process once the toolkit is up, for every front-end: the
// main window is created first (so that it is the main window), then the
// hidden diagnostics window; the main window is shown and the message loop
// runs until it is closed; then the diagnostics window is freed, and the
// main window last. An exception that escapes these steps is shown (unless
// it is the silent kind) and ends them. The exit status is always 0.
//
// With a journal (--journal FILE), the journal is checked once the main
// window shows, and a journal that cannot be written is shown in a message
// box then; the window works on, and every press is recorded while it can be.

#include "app/command_line.h"
#include "app/front_end.h"

namespace vpo::app {

int RunProgram(FrontEnd& frontEnd, const ProgramOptions& options = {});

}  // namespace vpo::app
