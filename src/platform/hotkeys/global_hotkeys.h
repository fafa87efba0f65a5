#pragma once
// System-wide hot keys: a key combination that reaches this program whichever
// window has the focus, and no other window. No toolkit here: a front-end
// hands in the native handles (HotKeyTarget) and turns each native event of
// its loop into a HotKeyEvent, which Match() tells apart.
//
// Backends: global_hotkeys_win32.cpp (RegisterHotKey on the main window,
// WM_HOTKEY) and global_hotkeys_x11.cpp (a passive key grab on the X11 root
// window through xcb). Where the window system allows no grab (Wayland, Qt's
// offscreen platform) the target is null, every Register fails and the
// program runs without hot keys.

#include <cstdint>
#include <memory>
#include <optional>

namespace vpo::platform {

// Modifier bits, with the values of the Windows MOD_* constants.
enum HotKeyModifier : unsigned {
  kModAlt = 0x1,
  kModControl = 0x2,
  kModShift = 0x4,
  kModWin = 0x8,
};

// Virtual key codes used by the program (Windows VK_* values). Letters and
// digits are their upper-case ASCII codes ('R' = 0x52).
inline constexpr unsigned kVkReturn = 0x0D;

// Where the hot keys are registered.
//   Windows: `window` is the main window's HWND; `connection` is unused.
//   X11: `connection` is the application's xcb_connection_t* and `window`
//        the root window id (0: the first screen's root).
// A null target means "no hot keys on this platform".
struct HotKeyTarget {
  void* connection = nullptr;
  std::uintptr_t window = 0;
};

// One event of the window system, reduced to what tells a hot key press.
struct HotKeyEvent {
  enum class Kind {
    Other,          // nothing a hot key arrives as
    WindowsHotKey,  // WM_HOTKEY: `code` is the hot key id (wParam)
    X11KeyPress,    // KeyPress: `code` the keycode, `state` the modifier mask,
                    // `window` the root window it came through
  };
  Kind kind = Kind::Other;
  unsigned code = 0;
  unsigned state = 0;
  std::uintptr_t window = 0;
};

class GlobalHotKeys {
 public:
  virtual ~GlobalHotKeys() = default;  // unregisters whatever is still registered

  // False when the target is null: no hot keys can ever be registered.
  virtual bool Available() const = 0;

  // Registers hot key `id` (modifiers: HotKeyModifier bits; virtualKey: a
  // Windows virtual key code). False when another program holds the
  // combination, when the key is unknown, or when hot keys are unavailable;
  // the id is then not registered and never arrives. Registering an id that
  // is registered already fails.
  virtual bool Register(int id, unsigned modifiers, unsigned virtualKey) = 0;

  // Releases hot key `id`; nothing happens when it is not registered.
  virtual void Unregister(int id) = 0;

  // The id of the registered hot key whose press `event` is, or nothing.
  virtual std::optional<int> Match(const HotKeyEvent& event) const = 0;
};

// This system's backend over `target`.
std::unique_ptr<GlobalHotKeys> MakeGlobalHotKeys(HotKeyTarget target);

}  // namespace vpo::platform
