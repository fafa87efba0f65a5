// X11: the hot keys are grabbed on the root window over the application's
// own xcb connection, so that the key presses arrive in Qt's event stream.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>

#include "shell_qt/hotkey_filter.h"

namespace vpo::shell_qt {

vpo::platform::HotKeyTarget NativeHotKeyTarget(QWidget*) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return {};
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return {};  // Wayland, offscreen
  xcb_connection_t* connection = x11->connection();
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  if (screens.rem == 0) return {};
  return {connection, screens.data->root};
}

vpo::platform::HotKeyEvent NativeHotKeyEvent(const QByteArray& eventType, const void* message) {
  if (eventType != "xcb_generic_event_t") return {};
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return {};
  const auto* press = static_cast<const xcb_key_press_event_t*>(message);
  return {vpo::platform::HotKeyEvent::Kind::X11KeyPress, press->detail, press->state, press->root};
}

}  // namespace vpo::shell_qt
