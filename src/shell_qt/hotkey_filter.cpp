/*
 * Hooks the main window into every native event of the application for as long as the filter
 * lives; each event is translated by NativeHotKeyEvent and handed to the window, and none is
 * consumed.
 */
#include "shell_qt/hotkey_filter.h"

#include <QCoreApplication>

namespace vpo::shell_qt {

HotKeyEventFilter::HotKeyEventFilter(vpo::app::MainWindow& window) : window_(window) {
  // Without an application object the filter is never installed.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

HotKeyEventFilter::~HotKeyEventFilter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool HotKeyEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (message != nullptr) window_.HotKeyEvent(NativeHotKeyEvent(eventType, message));
  return false;  // not consumed: the event goes on as usual
}

}  // namespace vpo::shell_qt
