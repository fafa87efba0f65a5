#pragma once
// The hot keys' way into the main window: a native event filter on the
// application turns every native event into the window system's own
// HotKeyEvent and hands it to the window's HotKeyEvent handler, which picks
// out the presses of its hot keys. The event itself goes on as usual.

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include "app/main_window.h"
#include "platform/hotkeys/global_hotkeys.h"

class QWidget;

namespace vpo::shell_qt {

class HotKeyEventFilter : public QAbstractNativeEventFilter {
 public:
  explicit HotKeyEventFilter(vpo::app::MainWindow& window);
  ~HotKeyEventFilter() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  vpo::app::MainWindow& window_;
};

// The handles that the hot key backend needs for `mainWindow` (X11: the
// application's xcb connection and root window; Windows: the window's HWND,
// created here if need be). Null where there is no such window system
// (Wayland, offscreen).
vpo::platform::HotKeyTarget NativeHotKeyTarget(QWidget* mainWindow);

// A native event as Qt hands it to a native event filter (its type name,
// "xcb_generic_event_t" or "windows_generic_MSG", and the event), as the
// hot key backend reads it.
vpo::platform::HotKeyEvent NativeHotKeyEvent(const QByteArray& eventType, const void* message);

}  // namespace vpo::shell_qt
