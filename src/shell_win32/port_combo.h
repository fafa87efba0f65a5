#pragma once
// The port chooser: an editable drop-down list. Typed text is completed to
// the first item that begins with it (letter case aside), the completed
// part selected, so that typing on replaces it; deleting never completes.
// Typing leaves no item chosen (index -1), as the serial link expects of a
// typed port.
#include <windows.h>

#include <string>
#include <vector>

namespace vpo::win32 {

class PortCombo {
 public:
  // The closed box at `rect` (client pixels); its list shows `visibleItems`
  // items of `itemHeight` pixels and scrolls for the rest.
  PortCombo(HINSTANCE instance, HWND parent, int id, const RECT& rect, int visibleItems, int itemHeight);
  ~PortCombo();
  PortCombo(const PortCombo&) = delete;
  PortCombo& operator=(const PortCombo&) = delete;

  HWND Handle() const { return window_; }
  // Sets the items; the edit text stays as it is and no item is chosen.
  void SetItems(const std::vector<std::wstring>& items);
  void SetText(const std::wstring& text);
  std::wstring Text() const;
  // The chosen item's index, or -1.
  int ItemIndex() const;
  // Makes the closed box exactly `height` pixels high in the current font.
  void FitHeight(int height);

 private:
  static LRESULT CALLBACK EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void CompleteTypedText();

  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  std::vector<std::wstring> items_;
};

}  // namespace vpo::win32
