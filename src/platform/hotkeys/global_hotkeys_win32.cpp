// Windows backend of the global hot keys: RegisterHotKey on the main window;
// the system then posts WM_HOTKEY with the id in wParam.
#include <windows.h>

#include <set>

#include "platform/hotkeys/global_hotkeys.h"

namespace vpo::platform {

namespace {

// Keeps the ids that the system accepted, so Register refuses an id already taken, Unregister
// releases only its own ids, Match ignores WM_HOTKEY ids it never registered, and the destructor
// releases whatever is still registered.
class Win32HotKeys final : public GlobalHotKeys {
 public:
  explicit Win32HotKeys(HotKeyTarget target) : window_(reinterpret_cast<HWND>(target.window)) {}

  // Unregister erases the first id each pass, so the loop ends once the set is empty.
  ~Win32HotKeys() override {
    while (!registered_.empty()) Unregister(*registered_.begin());
  }

  bool Available() const override { return window_ != nullptr; }

  bool Register(int id, unsigned modifiers, unsigned virtualKey) override {
    // A null window makes every call fail or do nothing.
    if (!Available() || registered_.count(id) != 0) return false;
    if (!RegisterHotKey(window_, id, modifiers, virtualKey)) return false;
    // The id is recorded only after the system accepts it, so a refused combination leaves nothing
    // to release.
    registered_.insert(id);
    return true;
  }

  void Unregister(int id) override {
    // An unknown id returns without asking the system.
    if (!Available() || registered_.erase(id) == 0) return;
    UnregisterHotKey(window_, id);
  }

  std::optional<int> Match(const HotKeyEvent& event) const override {
    if (!Available() || event.kind != HotKeyEvent::Kind::WindowsHotKey) return std::nullopt;
    // The event's code is taken as the hot-key id.
    const int id = static_cast<int>(event.code);
    if (registered_.count(id) == 0) return std::nullopt;
    return id;
  }

 private:
  HWND window_;
  std::set<int> registered_;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> MakeGlobalHotKeys(HotKeyTarget target) {
  return std::make_unique<Win32HotKeys>(target);
}

}  // namespace vpo::platform
