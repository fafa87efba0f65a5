#pragma once
// The scale of the screen, window by window. The program is aware of each
// monitor's DPI (per-monitor, version 2, in its manifest): a window is laid
// out from the 96-DPI layout for the DPI of the monitor that it is on, and
// again when it moves to a monitor of another DPI (WM_DPICHANGED). The calls
// for that come with Windows 10; they are looked up at run time, and without
// them every window has the system's DPI (the manifest then asks for that).
#include <windows.h>

namespace vpo::shell_win32 {

// The system's DPI: the primary screen's when the session began.
int SystemDpi();

// The DPI that `window` is drawn at.
int WindowDpi(HWND window);

// A length of the 96-DPI layout at `dpi` pixels per inch.
int Scale(int designPixels, int dpi);

// The outer size of a top-level window of `style` and `exStyle`, without a
// menu, whose client area is `width` by `height` pixels at `dpi`.
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi);

}  // namespace vpo::shell_win32
