#include "shell_qt/hotkey_filter.h"

#include <QCoreApplication>
#include <string_view>

namespace vpo::shell {

HotKeyEventFilter::HotKeyEventFilter(vpo::app::MainWindow& window) : window_(window) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

HotKeyEventFilter::~HotKeyEventFilter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool HotKeyEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  window_.NativeEvent(std::string_view(eventType.constData(), static_cast<size_t>(eventType.size())),
                      message);
  return false;  // not consumed: the event goes on as usual
}

}  // namespace vpo::shell
