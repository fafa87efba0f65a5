/*
 * Makes the hot keys reachable where they cannot be registered globally. Each key of kHotKeys that
 * has an action becomes both an application-wide QShortcut on the main window and a desktop-portal
 * shortcut, and either one calls the handler with the key's id. HotKeySequence and PortalTrigger
 * translate the key's modifier bits and virtual key into Qt's and the portal's notation. The
 * portals' Bound signals mark keys as globally bound, and Unavailable is reported once.
 */
#include "shell_qt/hotkey_fallback.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/hotkeys/global_hotkeys.h"
#include "shell_qt/portal_shortcut.h"

namespace vpo::shell_qt {

namespace {

namespace platform = vpo::platform;

// Windows virtual key -> Qt key and the key's name in the portal's notation
// (an XKB keysym name), for the keys a hot key can use: letters, digits and
// Enter. Qt::Key_A..Key_Z and Key_0..Key_9 are the ASCII codes, as the
// virtual keys are.
struct KeyNames {
  Qt::Key qt;
  QString portal;
};

KeyNames NamesOf(unsigned virtualKey) {
  // Letters give a lowercase keysym name: 'R' gives Qt::Key_R and "r". Digits keep their own
  // character.
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
    return {static_cast<Qt::Key>(virtualKey), QString(QChar(virtualKey)).toLower()};
  }
  if (virtualKey == platform::kVkReturn) return {Qt::Key_Return, QStringLiteral("Return")};
  // Any other key gives Key_unknown and an empty portal name, so its trigger holds only the
  // modifiers.
  return {Qt::Key_unknown, QString()};
}

}  // namespace

QKeySequence HotKeySequence(const vpo::app::HotKey& key) {
  Qt::KeyboardModifiers modifiers;
  if (key.modifiers & platform::kModControl) modifiers |= Qt::ControlModifier;
  if (key.modifiers & platform::kModAlt) modifiers |= Qt::AltModifier;
  if (key.modifiers & platform::kModShift) modifiers |= Qt::ShiftModifier;
  if (key.modifiers & platform::kModWin) modifiers |= Qt::MetaModifier;
  return QKeySequence(QKeyCombination(modifiers, NamesOf(key.virtualKey).qt));
}

QString PortalTrigger(const vpo::app::HotKey& key) {
  QString trigger;
  // Example: Ctrl+Alt+R gives "CTRL+ALT+" followed by "r", that is "CTRL+ALT+r".
  if (key.modifiers & platform::kModControl) trigger += QStringLiteral("CTRL+");
  if (key.modifiers & platform::kModAlt) trigger += QStringLiteral("ALT+");
  if (key.modifiers & platform::kModShift) trigger += QStringLiteral("SHIFT+");
  if (key.modifiers & platform::kModWin) trigger += QStringLiteral("LOGO+");
  return trigger + NamesOf(key.virtualKey).portal;
}

void HotKeyFallback::PrintNoGlobalHotKeys() {
  static std::atomic<bool> printed{false};
  // exchange returns the previous value, so only the first call in the process prints, even across
  // threads.
  if (printed.exchange(true)) return;
  std::fputs(
      "vpo-analyzer: глобальные горячие клавиши в этом сеансе недоступны: Ctrl+Alt+R открывает окно "
      "диагностики, только пока активно окно программы\n",
      stderr);
  std::fflush(stderr);
}

HotKeyFallback::HotKeyFallback(QWidget* mainWindow, Handler handler, QString busAddress,
                               std::function<void()> noGlobalHotKeys)
    : noGlobalHotKeys_(std::move(noGlobalHotKeys)) {
  for (const vpo::app::HotKey& key : vpo::app::kHotKeys) {
    if (key.action == vpo::app::HotKeyAction::Nothing) continue;
    auto* shortcut = new QShortcut(HotKeySequence(key), mainWindow);
    // With ApplicationShortcut the key fires while any of the program's windows is active; without
    // auto-repeat, holding it down calls the handler once.
    shortcut->setContext(Qt::ApplicationShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, [handler, id = key.id] { handler(id); });
    const QString description = key.action == vpo::app::HotKeyAction::ShowTestForm
                                    ? QStringLiteral("Открыть окно диагностики FormTest")
                                    : QString();
    auto portal = std::make_unique<PortalShortcut>(
        PortalShortcut::Shortcut{QStringLiteral("hot-key-%1").arg(key.id), description, PortalTrigger(key)},
        busAddress);
    offered_.push_back({key.id, shortcut, std::move(portal)});
  }
  for (size_t i = 0; i < offered_.size(); ++i) {
    PortalShortcut* portal = offered_[i].portal.get();
    connect(portal, &PortalShortcut::Activated, this, [handler, id = offered_[i].id] { handler(id); });
    connect(portal, &PortalShortcut::Bound, this, [this, i] { offered_[i].bound = true; });
    connect(portal, &PortalShortcut::Unavailable, this, [this] {
      // noted_ lets the callback run at most once, however many portals report that they are
      // unavailable.
      if (noted_) return;
      noted_ = true;
      if (noGlobalHotKeys_) noGlobalHotKeys_();
    });
  }
  // Portals start only after all their signals are connected, so a signal raised during Start
  // already has a receiver.
  for (Offered& key : offered_) key.portal->Start();
}

HotKeyFallback::~HotKeyFallback() {
  // The window shortcuts are parented to the main window, not to this object, so they are deleted
  // here explicitly.
  for (Offered& key : offered_) delete key.windowShortcut;
}

bool HotKeyFallback::GloballyBound() const {
  // False when no key was offered; otherwise true only once every portal has reported Bound.
  return !offered_.empty() &&
         std::all_of(offered_.begin(), offered_.end(), [](const Offered& k) { return k.bound; });
}

}  // namespace vpo::shell_qt
