// Systems without the desktop portal: the shortcut is never available.
#include "shell_qt/portal_shortcut.h"

namespace vpo::shell_qt {

class PortalShortcutSession {};

PortalShortcut::PortalShortcut(Shortcut, QString, QObject* parent) : QObject(parent) {}

PortalShortcut::~PortalShortcut() = default;

void PortalShortcut::Start() {
  emit Unavailable(QStringLiteral("no desktop portal on this system"));
}

}  // namespace vpo::shell_qt
