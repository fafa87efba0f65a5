/*
 * Win32 application object for the forms: it initializes the common controls, loads the program
 * icon in the system's large and small sizes, registers form window classes that use them, and
 * creates on first request a hidden owner window for the forms. The icons and owner window are
 * released in the destructor. Errors go to a presenter callback when one is set, otherwise to a
 * message box during which the program's other windows take no input.
 */
#include "shell_win32/application.h"

#include <commctrl.h>

#include <vector>

#include "app/layout.h"
#include "app/texts.h"
#include "links/errors.h"
#include "shell_win32/formmain.h"
#include "shell_win32/formtest.h"
#include "shell_win32/wide_text.h"

namespace vpo::shell_win32 {

namespace layout = vpo::app::layout;

namespace {

constexpr wchar_t kOwnerClassName[] = L"VpoApplication";

// EnumThreadWindows: the visible windows that take input, into a vector.
BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list) {
  if (IsWindowVisible(window) && IsWindowEnabled(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  // Returning TRUE keeps the enumeration going over all of the thread's windows.
  return TRUE;
}

HICON LoadProgramIcon(HINSTANCE instance, int width, int height) {
  // A failed load yields null, which is then stored in the window class as is.
  return static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

}  // namespace

Application::Application(HINSTANCE instance)
    : instance_(instance), title_(Widen(vpo::app::ApplicationTitle())) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  // The large size becomes the class's hIcon, the small size its hIconSm.
  largeIcon_ = LoadProgramIcon(instance_, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  smallIcon_ = LoadProgramIcon(instance_, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
}

HFONT Application::MakeFormFont(int pixelHeight) const {
  // Windows maps "MS Sans Serif" to its TrueType successor where the bitmap
  // font has no face of this size.
  const std::wstring face = Widen(layout::kFontFace);
  return CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

void Application::RegisterFormClass(const wchar_t* className, WNDPROC procedure) const {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class already registered for this instance is left unchanged, so a second call with another
  // procedure has no effect.
  if (GetClassInfoExW(instance_, className, &wc)) return;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance_;
  wc.hIcon = largeIcon_;
  wc.hIconSm = smallIcon_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  // Win32 convention: a system colour index plus one as the brush makes the class paint the
  // button-face colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
}

HWND Application::OwnerWindow() {
  // Created once, on the first call, and reused afterwards.
  if (owner_ != nullptr) return owner_;
  // Never shown: it has no taskbar button and takes no input; the forms it
  // owns stay above it and move in front of each other freely.
  RegisterFormClass(kOwnerClassName, &DefWindowProcW);
  owner_ = CreateWindowExW(0, kOwnerClassName, title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instance_, nullptr);
  // Failure surfaces as vpo::Error, so callers never receive a null owner.
  if (owner_ == nullptr) throw vpo::Error("Cannot create the application window");
  return owner_;
}

Application::~Application() {
  // Non-null only if OwnerWindow was ever called.
  if (owner_ != nullptr) DestroyWindow(owner_);
  if (largeIcon_ != nullptr) DestroyIcon(largeIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

std::unique_ptr<vpo::app::MainForm> Application::CreateMainForm() {
  return std::make_unique<TFMain>(*this);
}

std::unique_ptr<vpo::app::TestFormView> Application::CreateTestForm(vpo::app::MainForm&) {
  return std::make_unique<TFTest>(*this);
}

void Application::RunMessageLoop() {
  MSG msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The hook sees every message, including those the dialog manager consumes next.
    if (messageHook_) messageHook_(msg);
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // The top-level window's dialog manager handles keyboard navigation; a message it handles is
    // not translated or dispatched again.
    if (root != nullptr && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Application::ShowError(const std::string& caption, const std::string& text) {
  if (presenter_) {
    presenter_(caption, text);
  } else {
    ShowErrorBox(caption, text);
  }
}

void Application::ShowErrorBox(const std::string& caption, const std::string& text) {
  // Owned by the main window once it is on the screen; while the box is open
  // none of the program's windows takes input.
  HWND owner = mainWindow_ != nullptr && IsWindowVisible(mainWindow_) ? mainWindow_ : nullptr;
  // Only windows enabled now are collected, so afterwards only these are re-enabled and windows
  // already disabled stay so.
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  for (HWND window : disabled) {
    if (window != owner) EnableWindow(window, FALSE);
  }
  MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
              MB_OK | MB_ICONSTOP | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL));
  for (HWND window : disabled) {
    // IsWindow skips windows destroyed while the box was open.
    if (window != owner && IsWindow(window)) EnableWindow(window, TRUE);
  }
  // Hands activation back to the main window once the box has closed.
  if (owner != nullptr) SetActiveWindow(owner);
}

}  // namespace vpo::shell_win32
