#pragma once
// The life of the process once the toolkit is up, for every front-end: the
// main window is created first (so that it is the main window), then the
// hidden diagnostics window; the main window is shown and the message loop
// runs until it is closed; then the diagnostics window is freed, and the
// main window last. An exception that escapes these steps is shown (unless
// it is the silent kind) and ends them. The exit status is always 0.

#include <string>

namespace vpo::app {

class ProgramFrontEnd {
 public:
  virtual ~ProgramFrontEnd() = default;
  virtual void CreateMainForm() = 0;
  virtual void CreateTestForm() = 0;
  virtual void ShowMainForm() = 0;
  // Returns when the main window has been closed.
  virtual void RunMessageLoop() = 0;
  // Frees whatever forms were created: the diagnostics window first.
  virtual void FreeForms() noexcept = 0;
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

int RunProgram(ProgramFrontEnd& frontEnd);

}  // namespace vpo::app
