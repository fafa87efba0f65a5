#include "shell_win32/port_combo.h"

#include <commctrl.h>

namespace vpo::shell_win32 {

namespace {

constexpr UINT_PTR kCompletionSubclass = 1;

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// The height of a line of text in `window`'s font.
int LineHeight(HWND window) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return 0;
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  const bool measured = GetTextMetricsW(dc, &metrics) != FALSE;
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return measured ? metrics.tmHeight : 0;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)), L'\0');
  if (!text.empty()) {
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()) + 1)));
  }
  return text;
}

}  // namespace

PortCombo::PortCombo(HINSTANCE instance, HWND parent, int id, int visibleItems)
    : visibleItems_(visibleItems) {
  window_ = CreateWindowExW(0, WC_COMBOBOXW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL |
                                CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                            0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                            nullptr);
  SendMessageW(window_, CB_SETMINVISIBLE, static_cast<WPARAM>(visibleItems), 0);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(window_, &info)) edit_ = info.hwndItem;
  if (edit_ != nullptr)
    SetWindowSubclass(edit_, &PortCombo::EditProcedure, kCompletionSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
}

PortCombo::~PortCombo() {
  if (edit_ != nullptr && IsWindow(edit_))
    RemoveWindowSubclass(edit_, &PortCombo::EditProcedure, kCompletionSubclass);
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

void PortCombo::SetItems(const std::vector<std::wstring>& items, int chosen) {
  const std::wstring text = Text();
  items_ = items;
  SendMessageW(window_, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items_)
    SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageW(window_, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  SetText(text);
}

void PortCombo::SetText(const std::wstring& text) {
  SetWindowTextW(window_, text.c_str());
}

std::wstring PortCombo::Text() const {
  return WindowText(window_);
}

int PortCombo::ItemIndex() const {
  return static_cast<int>(SendMessageW(window_, CB_GETCURSEL, 0, 0));
}

void PortCombo::Place(const RECT& rect, int itemHeight) {
  // A combo box's window height is that of its open list.
  const int dropped = (rect.bottom - rect.top) + visibleItems_ * itemHeight + 2;
  SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, dropped,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void PortCombo::SetFont(HFONT font, int closedHeight, int itemHeight) {
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(window_, CB_SETITEMHEIGHT, 0, itemHeight);
  // The closed box's height follows its selection field's, by a margin
  // that the system decides (and that what it reports back for the field
  // may or may not include): adjusted until it fits.
  auto field = static_cast<int>(SendMessageW(window_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 4; ++attempt) {
    RECT rect;
    GetWindowRect(window_, &rect);
    const int difference = closedHeight - (rect.bottom - rect.top);
    if (difference == 0) return;
    field += difference;
    if (field < 1) return;
    SendMessageW(window_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

void PortCombo::MeasureItem(MEASUREITEMSTRUCT& item, int itemHeight) {
  item.itemHeight = static_cast<UINT>(itemHeight);
}

void PortCombo::DrawItem(const DRAWITEMSTRUCT& item) const {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (item.itemID < items_.size()) {
    const std::wstring& text = items_[item.itemID];
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT textRect = item.rcItem;
    textRect.left += 2;
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(item.hDC, &item.rcItem);
}

void PortCombo::CompleteTypedText() {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::wstring typed = WindowText(edit_);
  // Only text typed at the end is completed.
  if (typed.empty() || start != end || end != typed.size()) return;
  for (const std::wstring& item : items_) {
    if (!StartsWithIgnoringCase(item, typed)) continue;
    if (item.size() > typed.size()) {
      SetWindowTextW(edit_, item.c_str());  // the combo box then chooses no item
      SendMessageW(edit_, EM_SETSEL, typed.size(), static_cast<LPARAM>(item.size()));
    }
    return;
  }
}

LRESULT CALLBACK PortCombo::EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
  if (message == WM_WINDOWPOSCHANGING) {
    // The box puts its edit field into the whole height of its selection
    // field, and the field draws its line at its top: one line high, in the
    // middle of the room that the box gives, the text sits in the middle of
    // the box at every size of font and box.
    auto* place = reinterpret_cast<WINDOWPOS*>(lParam);
    const int line = (place->flags & (SWP_NOMOVE | SWP_NOSIZE)) == 0 ? LineHeight(edit) : 0;
    if (line > 0 && place->cy > line) {
      place->y += (place->cy - line) / 2;
      place->cy = line;
    }
  }
  if (message == WM_CHAR && wParam >= L' ' && wParam != 0x7F) {
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    try {
      reinterpret_cast<PortCombo*>(self)->CompleteTypedText();
    } catch (...) {
      // Only memory can run out here; the typed text then stays as it is.
    }
    return result;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace vpo::shell_win32
