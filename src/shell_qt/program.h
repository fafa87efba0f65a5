#pragma once
// The process's life in Qt: vpo::app::RunProgram over the two Qt windows.

#include <functional>

namespace vpo::shell {

class Application;
class TFMain;
class TFTest;

// Runs the program on `app` and returns its exit status, always 0.
// `beforeLoop` (a test seam; the program passes none) runs after both
// windows exist and the main window is shown, just before the loop.
int RunProgram(Application& app, const std::function<void(TFMain&, TFTest&)>& beforeLoop = {});

}  // namespace vpo::shell
