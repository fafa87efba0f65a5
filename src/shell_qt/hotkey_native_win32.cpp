// Windows: RegisterHotKey on the main window's handle (winId() creates the
// still hidden window, as asking for the window handle does).
#include <windows.h>

#include <QWidget>

#include "shell_qt/hotkey_filter.h"

namespace vpo::shell_qt {

vpo::platform::HotKeyTarget NativeHotKeyTarget(QWidget* mainWindow) {
  if (mainWindow == nullptr) return {};
  return {nullptr, static_cast<std::uintptr_t>(mainWindow->winId())};
}

vpo::platform::HotKeyEvent NativeHotKeyEvent(const QByteArray& eventType, const void* message) {
  if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") return {};
  const auto* msg = static_cast<const MSG*>(message);
  if (msg->message != WM_HOTKEY) return {};
  return {vpo::platform::HotKeyEvent::Kind::WindowsHotKey, static_cast<unsigned>(msg->wParam)};
}

}  // namespace vpo::shell_qt
