#pragma once
// A window of a class of ours belongs to one C++ object: the object comes
// with WM_NCCREATE (CreateWindowExW's last argument), the window keeps it in
// its user data, and every later message of the window procedure finds it
// there. Before WM_NCCREATE there is no object yet (null).
#include <windows.h>

namespace vpo::shell_win32 {

// The object of `window`; `windowMember` is where the object keeps its
// window handle, set as soon as the object is known.
template <class Owner>
Owner* WindowOwner(HWND window, UINT message, LPARAM lParam, HWND Owner::*windowMember) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    owner->*windowMember = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace vpo::shell_win32
