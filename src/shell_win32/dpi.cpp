#include "shell_win32/dpi.h"

#include "app/layout.h"

namespace vpo::shell_win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND window);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);

// An entry point of user32 that older Windows lacks, or null.
template <typename Fn>
Fn User32(const char* name) {
  // Through the type that matches every function type, so the cast is clean.
  return reinterpret_cast<Fn>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : vpo::app::layout::kDesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : vpo::app::layout::kDesignDpi;
}

int WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
  const UINT dpi = getDpiForWindow != nullptr && window != nullptr ? getDpiForWindow(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

int Scale(int designPixels, int dpi) {
  return MulDiv(designPixels, dpi, vpo::app::layout::kDesignDpi);
}

SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi) {
  static const auto adjustForDpi = User32<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  RECT frame{0, 0, width, height};
  if (adjustForDpi != nullptr) {
    adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);  // the frame at the system's DPI
  }
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace vpo::shell_win32
