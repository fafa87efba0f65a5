#pragma once
// The hot keys where the system lets no program grab keys (a Wayland
// session): each hot key that does something reaches the program through
// the desktop portal's global shortcuts where the session offers them, and
// in any case as a shortcut of the program's own windows, active while one
// of them has the focus. A hot key that does nothing (Alt+Enter) is not
// offered: only a grab could keep it from other programs.
//
// When no global way is had, standard error says so once.

#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/hot_keys.h"

class QKeySequence;
class QWidget;

namespace vpo::shell_qt {

class PortalShortcut;

// The key sequence of a hot key, for QShortcut.
QKeySequence HotKeySequence(const vpo::app::HotKey& key);
// The same in the desktop portal's notation ("CTRL+ALT+r").
QString PortalTrigger(const vpo::app::HotKey& key);

class HotKeyFallback : public QObject {
  Q_OBJECT
 public:
  // Called with the hot key's id when it is pressed.
  using Handler = std::function<void(int hotKeyId)>;

  // The note on standard error, at most once in the process's life.
  static void PrintNoGlobalHotKeys();

  // The window shortcuts belong to `mainWindow` and work while it or any
  // other window of the program is active. `busAddress`: where to find the
  // portal, empty for the session bus. `noGlobalHotKeys` runs when the
  // portal turns out to be missing or refuses.
  HotKeyFallback(QWidget* mainWindow, Handler handler, QString busAddress = {},
                 std::function<void()> noGlobalHotKeys = &HotKeyFallback::PrintNoGlobalHotKeys);
  ~HotKeyFallback() override;

  // Whether the portal has bound every hot key offered.
  bool GloballyBound() const;

 private:
  struct Offered {
    int id;
    QPointer<QShortcut> windowShortcut;
    std::unique_ptr<PortalShortcut> portal;
    bool bound = false;
  };
  std::vector<Offered> offered_;
  std::function<void()> noGlobalHotKeys_;
  bool noted_ = false;
};

}  // namespace vpo::shell_qt
