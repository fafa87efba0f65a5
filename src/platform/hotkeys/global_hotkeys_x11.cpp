// X11 backend of the global hot keys: a passive grab of the key on the root
// window, for each combination of the lock modifiers that must not matter
// (none, NumLock = Mod2, CapsLock = Lock, both). The X server then sends the
// key press to this client whichever window has the focus, and to no other.
// A grab that another client holds answers BadAccess: that hot key is not
// registered (the variants grabbed before it are released again).
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/hotkeys/global_hotkeys.h"

namespace vpo::platform {
namespace {

constexpr std::array<uint16_t, 4> kLockVariants = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK,
                                                   XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
constexpr uint16_t kIgnoredModifiers = XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK;

// Windows virtual key -> X keysym, for the keys a hot key can use.
xcb_keysym_t KeysymFor(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';          // XK_a .. XK_z
  if (vk >= '0' && vk <= '9') return vk;                      // XK_0 .. XK_9
  if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70);  // F1..F24
  switch (vk) {
    case 0x08:
      return 0xff08;  // BackSpace
    case 0x09:
      return 0xff09;  // Tab
    case 0x0D:
      return 0xff0d;  // Return
    case 0x1B:
      return 0xff1b;  // Escape
    case 0x20:
      return 0x0020;  // space
    case 0x2D:
      return 0xff63;  // Insert
    case 0x2E:
      return 0xffff;  // Delete
    case 0x24:
      return 0xff50;  // Home
    case 0x23:
      return 0xff57;  // End
    case 0x21:
      return 0xff55;  // Prior
    case 0x22:
      return 0xff56;  // Next
    case 0x25:
      return 0xff51;  // Left
    case 0x26:
      return 0xff52;  // Up
    case 0x27:
      return 0xff53;  // Right
    case 0x28:
      return 0xff54;  // Down
    default:
      return 0;
  }
}

uint16_t XModifiersFor(unsigned mods) {
  uint16_t x = 0;
  if (mods & kModAlt) x |= XCB_MOD_MASK_1;
  if (mods & kModControl) x |= XCB_MOD_MASK_CONTROL;
  if (mods & kModShift) x |= XCB_MOD_MASK_SHIFT;
  if (mods & kModWin) x |= XCB_MOD_MASK_4;
  return x;
}

struct Grab {
  std::vector<xcb_keycode_t> keycodes;
  uint16_t modifiers = 0;
};

class X11HotKeys final : public GlobalHotKeys {
 public:
  explicit X11HotKeys(HotKeyTarget target) {
    auto* c = static_cast<xcb_connection_t*>(target.connection);
    if (c == nullptr || xcb_connection_has_error(c)) return;
    root_ = static_cast<xcb_window_t>(target.window);
    if (root_ == XCB_NONE) {
      xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
      if (it.rem > 0) root_ = it.data->root;
    }
    symbols_ = xcb_key_symbols_alloc(c);
    if (root_ == XCB_NONE || symbols_ == nullptr) {
      if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
      symbols_ = nullptr;
      return;
    }
    connection_ = c;
  }

  ~X11HotKeys() override {
    if (!Available()) return;
    while (!grabs_.empty()) Unregister(grabs_.begin()->first);
    xcb_flush(connection_);
    xcb_key_symbols_free(symbols_);
  }

  bool Available() const override { return connection_ != nullptr; }

  bool Register(int id, unsigned modifiers, unsigned virtualKey) override {
    if (!Available() || grabs_.count(id) != 0) return false;
    xcb_keysym_t keysym = KeysymFor(virtualKey);
    if (keysym == 0) return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr) return false;
    Grab grab;
    grab.modifiers = XModifiersFor(modifiers);
    for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) grab.keycodes.push_back(*k);
    std::free(codes);
    if (grab.keycodes.empty()) return false;

    // Send every grab, then collect the answers: one round trip per request
    // would be needlessly slow, and the requests are independent.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : grab.keycodes) {
      for (uint16_t lock : kLockVariants) {
        cookies.push_back(xcb_grab_key_checked(connection_, /*owner_events=*/0, root_, grab.modifiers | lock,
                                               keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        ok = false;  // BadAccess: another client holds this combination
        std::free(error);
      }
    }
    if (!ok) {
      // Releasing a variant that we did not get is harmless: an ungrab only
      // ever removes this client's own grabs.
      for (xcb_keycode_t keycode : grab.keycodes) Ungrab(keycode, grab.modifiers);
      xcb_flush(connection_);
      return false;
    }
    grabs_.emplace(id, std::move(grab));
    return true;
  }

  void Unregister(int id) override {
    if (!Available()) return;
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    for (xcb_keycode_t keycode : it->second.keycodes) Ungrab(keycode, it->second.modifiers);
    grabs_.erase(it);
    xcb_flush(connection_);
  }

  std::optional<int> Match(const HotKeyEvent& event) const override {
    if (!Available() || event.kind != HotKeyEvent::Kind::X11KeyPress || event.window != root_)
      return std::nullopt;
    const uint16_t state = static_cast<uint16_t>(event.state & ~kIgnoredModifiers & 0xff);
    for (const auto& [id, grab] : grabs_) {
      if (grab.modifiers != state) continue;
      for (xcb_keycode_t keycode : grab.keycodes) {
        if (keycode == event.code) return id;
      }
    }
    return std::nullopt;
  }

 private:
  void Ungrab(xcb_keycode_t keycode, uint16_t modifiers) {
    for (uint16_t lock : kLockVariants) xcb_ungrab_key(connection_, keycode, root_, modifiers | lock);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::map<int, Grab> grabs_;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> MakeGlobalHotKeys(HotKeyTarget target) {
  return std::make_unique<X11HotKeys>(target);
}

}  // namespace vpo::platform
