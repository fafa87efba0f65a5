#pragma once
// The process's life in Windows: vpo::app::RunProgram over the two windows.
#include <functional>

#include "app/main_window.h"
#include "shell_win32/application.h"

namespace vpo::win32 {

class TFMain;
class TFTest;

// Runs the program and returns its exit status, always 0. `links` and
// `beforeLoop` are test seams (the program passes neither): the links of
// the main window, and what runs after both windows exist and the main
// window is shown, just before the loop.
int RunProgram(Application& app, vpo::app::LinkOptions links = {},
               const std::function<void(TFMain&, TFTest&)>& beforeLoop = {});

}  // namespace vpo::win32
