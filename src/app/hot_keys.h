#pragma once
// The program's two system-wide hot keys, registered on the main window from
// its creation until it is closed.

#include <array>

#include "platform/hotkeys/global_hotkeys.h"

namespace vpo::app {

enum class HotKeyAction {
  ShowTestForm,  // make the diagnostics window visible
  Nothing,       // held, so that no other window gets the combination
};

struct HotKey {
  int id;
  unsigned modifiers;  // platform::HotKeyModifier bits
  unsigned virtualKey;
  HotKeyAction action;
};

inline constexpr int kHotKeyShowTest = 0;
inline constexpr int kHotKeyAltEnter = 1;

inline constexpr std::array<HotKey, 2> kHotKeys{{
    {kHotKeyShowTest, platform::kModControl | platform::kModAlt, 'R',
     HotKeyAction::ShowTestForm},                                                      // Ctrl+Alt+R
    {kHotKeyAltEnter, platform::kModAlt, platform::kVkReturn, HotKeyAction::Nothing},  // Alt+Enter
}};

}  // namespace vpo::app
