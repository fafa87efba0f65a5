#pragma once
// The port chooser: an editable drop-down list. Typed text is completed to
// the first item that begins with it (letter case aside), the completed
// part selected, so that typing on replaces it; deleting never completes.
// Typing leaves no item chosen (index -1), as the serial link expects of a
// typed port. The list draws its own items, so that their height is the
// program's rather than the font's. The edit text sits in the middle of the
// box's height, whatever the height and the font.
#include <windows.h>

#include <string>
#include <vector>

namespace vpo::shell_win32 {

class PortCombo {
 public:
  // A box whose open list shows `visibleItems` items and scrolls for the
  // rest; Place and SetFont then give it its size.
  PortCombo(HINSTANCE instance, HWND parent, int id, int visibleItems);
  ~PortCombo();
  PortCombo(const PortCombo&) = delete;
  PortCombo& operator=(const PortCombo&) = delete;

  HWND Handle() const { return window_; }
  // Sets the items, with item `chosen` chosen (-1: none); the edit text
  // stays as it is.
  void SetItems(const std::vector<std::wstring>& items, int chosen);
  const std::vector<std::wstring>& Items() const { return items_; }
  void SetText(const std::wstring& text);
  std::wstring Text() const;
  // The chosen item's index, or -1.
  int ItemIndex() const;
  // Puts the closed box at `rect` (client pixels), with room below for the
  // open list of items `itemHeight` pixels high.
  void Place(const RECT& rect, int itemHeight);
  // Sets the font, then the heights, which a new font resets: the closed
  // box `closedHeight` pixels high, list items `itemHeight`.
  void SetFont(HFONT font, int closedHeight, int itemHeight);

  // The parent window hands these on for the box's id.
  static void MeasureItem(MEASUREITEMSTRUCT& item, int itemHeight);
  void DrawItem(const DRAWITEMSTRUCT& item) const;

 private:
  static LRESULT CALLBACK EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void CompleteTypedText();

  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  int visibleItems_;
  std::vector<std::wstring> items_;
};

}  // namespace vpo::shell_win32
