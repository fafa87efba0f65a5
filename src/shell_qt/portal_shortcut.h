#pragma once
// One global shortcut through the desktop portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), for sessions
// where a program may not grab keys itself: a Wayland session whose portal
// offers the interface (KDE Plasma does, GNOME 43 does not). The portal
// binds the shortcut, possibly after asking the user, and reports its
// presses.
//
// Nothing here blocks: every call to the portal is asynchronous, and the
// answer arrives as a signal. Backends: portal_shortcut_dbus.cpp (Linux,
// QtDBus) and portal_shortcut_none.cpp (no portal: Windows).

#include <QObject>
#include <QString>
#include <memory>

namespace vpo::shell_qt {

class PortalShortcutSession;

class PortalShortcut : public QObject {
  Q_OBJECT
 public:
  struct Shortcut {
    QString id;                // stable name of the shortcut, for the portal
    QString description;       // what the user is shown
    QString preferredTrigger;  // in the portal's notation, e.g. "CTRL+ALT+r"
  };

  // `busAddress`: the D-Bus bus to find the portal on; empty for the
  // session bus.
  explicit PortalShortcut(Shortcut shortcut, QString busAddress = {}, QObject* parent = nullptr);
  // Closes the portal session, which releases the shortcut.
  ~PortalShortcut() override;

  // Asks the portal for the shortcut. Exactly one of Bound or Unavailable
  // follows (Unavailable also when there is no bus or no such portal);
  // a user who is asked may take as long as they like to answer.
  void Start();

 signals:
  void Bound();
  // `reason` is for developers (an error name or a response code).
  void Unavailable(const QString& reason);
  // The user pressed the shortcut, wherever the focus was.
  void Activated();

 private:
  std::unique_ptr<PortalShortcutSession> impl_;
};

}  // namespace vpo::shell_qt
