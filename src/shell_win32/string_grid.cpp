/*
 * Implements an owner-painted grid of kColumns by kRows text cells, with a raised label column and
 * a value column in which one row at a time can be selected. Cells and metrics are set from
 * outside, and each setter invalidates either the changed cell or the whole client area. WM_PAINT
 * redraws everything off screen. Mouse clicks and keys move the selection. Ctrl+C, Ctrl+Insert and
 * the context menu go to handlers set by the owner, and custom messages report the selection and
 * which cells' text overflows.
 */
#include "shell_win32/string_grid.h"

#include <algorithm>

#include "app/layout.h"
#include "shell_win32/window_owner.h"

namespace vpo::shell_win32 {

namespace {

namespace layout = vpo::app::layout;

constexpr wchar_t kClassName[] = L"VpoStringGrid";

void RegisterGridClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // Registers the class once per instance; every later grid finds it and reuses the first
  // procedure.
  if (GetClassInfoExW(instance, kClassName, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

}  // namespace

StringGrid::StringGrid(HINSTANCE instance, HWND parent, int id) {
  RegisterGridClass(instance, &StringGrid::Procedure);
  // `this` is passed as CREATESTRUCT's lpCreateParams for the window's first messages.
  window_ = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
}

StringGrid::~StringGrid() {
  if (window_ != nullptr) {
    // Zeroes the user data as WM_NCDESTROY does, then destroys the window. WM_NCDESTROY also nulls
    // window_, so a window already destroyed with its parent is not destroyed again.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void StringGrid::SetCell(int col, int row, std::wstring text) {
  // Out-of-range cells are ignored; only the changed cell is repainted.
  if (col < 0 || col >= kColumns || row < 0 || row >= kRows) return;
  cells_[static_cast<size_t>(col)][static_cast<size_t>(row)] = std::move(text);
  const RECT cell = CellRect(col, row);
  InvalidateRect(window_, &cell, FALSE);
}

const std::wstring& StringGrid::Cell(int col, int row) const {
  static const std::wstring kNone;
  // Out of range yields a static empty string, so the returned reference stays valid.
  if (col < 0 || col >= kColumns || row < 0 || row >= kRows) return kNone;
  return cells_[static_cast<size_t>(col)][static_cast<size_t>(row)];
}

void StringGrid::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= kColumns) return;
  // Negative widths become 0.
  columnWidths_[static_cast<size_t>(col)] = std::max(0, width);
  InvalidateRect(window_, nullptr, FALSE);
}

void StringGrid::SetMetrics(int rowHeight, int lineWidth, int textMargin) {
  rowHeight_ = rowHeight;
  lineWidth_ = lineWidth;
  textMargin_ = textMargin;
  InvalidateRect(window_, nullptr, FALSE);
}

void StringGrid::ClearSelection() {
  Select(-1);
}

void StringGrid::Select(int row) {
  // Only the old and new value cells are repainted; -1 clears the selection.
  if (row == selectedRow_) return;
  if (selectedRow_ >= 0) {
    const RECT old = CellRect(layout::kValueColumn, selectedRow_);
    InvalidateRect(window_, &old, FALSE);
  }
  selectedRow_ = row;
  if (selectedRow_ >= 0) {
    const RECT now = CellRect(layout::kValueColumn, selectedRow_);
    InvalidateRect(window_, &now, FALSE);
  }
}

// Lines follow every cell: on its right and below it.
RECT StringGrid::CellRect(int col, int row) const {
  int left = 0;
  // Example: column widths 50 and 100, line width 1, row height 20. Column 1, row 2 then starts at
  // left 51, top 42 and spans to 151, 62.
  for (int c = 0; c < col; ++c) left += columnWidths_[static_cast<size_t>(c)] + lineWidth_;
  const int top = row * (rowHeight_ + lineWidth_);
  return RECT{left, top, left + columnWidths_[static_cast<size_t>(col)], top + rowHeight_};
}

// A click: the focus, and the value cell under the pointer selected.
void StringGrid::SelectAt(LPARAM clientPoint) {
  if (GetFocus() != window_) SetFocus(window_);
  // Casting through short keeps negative coordinates negative.
  const POINT point{static_cast<short>(LOWORD(clientPoint)), static_cast<short>(HIWORD(clientPoint))};
  // Value cells never overlap, so at most one row matches. Clicks on lines or on the label column
  // leave the selection as it is.
  for (int row = 0; row < kRows; ++row) {
    const RECT cell = CellRect(layout::kValueColumn, row);
    if (PtInRect(&cell, point)) Select(row);
  }
}

// Where the context menu goes: at the pointer, or (from the keyboard,
// -1) at the bottom left of the selected or first value cell.
POINT StringGrid::MenuPoint(LPARAM screenPoint) const {
  const POINT at{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
  // (-1, -1) is what WM_CONTEXTMENU carries when the keyboard opened the menu.
  if (at.x != -1 || at.y != -1) return at;
  const RECT cell = CellRect(layout::kValueColumn, selectedRow_ < 0 ? 0 : selectedRow_);
  POINT point{cell.left, cell.bottom};
  ClientToScreen(window_, &point);
  return point;
}

void StringGrid::MoveSelection(UINT key) {
  int row = selectedRow_;
  switch (key) {
    case VK_UP:
      // With no selection, any arrow selects row 0. Up from row 0 gives -1, which the clamp below
      // returns to 0.
      row = row < 0 ? 0 : row - 1;
      break;
    case VK_DOWN:
      row = row < 0 ? 0 : row + 1;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      row = row < 0 ? 0 : row;
      break;  // the one value column: the row stays
    case VK_HOME:
    case VK_PRIOR:
      row = 0;
      break;
    case VK_END:
    case VK_NEXT:
      row = kRows - 1;
      break;
    // Other keys leave the selection alone.
    default:
      return;
  }
  Select(std::clamp(row, 0, kRows - 1));
}

std::wstring StringGrid::Text() const {
  std::wstring text;
  // One line per row: label, tab, value, CR LF.
  for (int row = 0; row < kRows; ++row) {
    text += Cell(layout::kLabelColumn, row);
    text += L'\t';
    text += Cell(layout::kValueColumn, row);
    text += L"\r\n";
  }
  return text;
}

// Sets bit col * kRows + row for each cell whose text, in the grid's font, is wider or taller than
// the cell less one margin. For example, an overflowing cell in column 1, row 0 sets bit kRows.
LRESULT StringGrid::ClippedCells() const {
  HDC dc = GetDC(window_);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  LRESULT clipped = 0;
  for (int col = 0; col < kColumns; ++col) {
    for (int row = 0; row < kRows; ++row) {
      const std::wstring& text = Cell(col, row);
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      const RECT cell = CellRect(col, row);
      // One margin only, matching the left and top offset at which Paint draws the text.
      if (textMargin_ + extent.cx > cell.right - cell.left ||
          textMargin_ + extent.cy > cell.bottom - cell.top) {
        clipped |= LRESULT{1} << (col * kRows + row);
      }
    }
  }
  SelectObject(dc, oldFont);
  ReleaseDC(window_, dc);
  return clipped;
}

// Every cell is drawn on each paint, whatever the update region.
void StringGrid::Paint(HDC dc, const RECT& client) {
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  const bool focused = GetFocus() == window_;
  for (int col = 0; col < kColumns; ++col) {
    for (int row = 0; row < kRows; ++row) {
      RECT cell = CellRect(col, row);
      // The grid lines right of and below the cell.
      RECT right{cell.right, cell.top, cell.right + lineWidth_, cell.bottom + lineWidth_};
      RECT below{cell.left, cell.bottom, cell.right, cell.bottom + lineWidth_};
      FillRect(dc, &right, GetSysColorBrush(COLOR_BTNFACE));
      FillRect(dc, &below, GetSysColorBrush(COLOR_BTNFACE));

      const bool fixed = col == layout::kLabelColumn;
      const bool selected = !fixed && row == selectedRow_;
      int textColour = COLOR_WINDOWTEXT;
      if (fixed) {
        FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = cell;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
        textColour = COLOR_BTNTEXT;
      } else if (selected) {
        FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
        textColour = COLOR_HIGHLIGHTTEXT;
      }
      const std::wstring& text = Cell(col, row);
      SetTextColor(dc, GetSysColor(textColour));
      // ETO_CLIPPED keeps long text inside its own cell.
      ExtTextOutW(dc, cell.left + textMargin_, cell.top + textMargin_, ETO_CLIPPED, &cell, text.c_str(),
                  static_cast<UINT>(text.size()), nullptr);
      if (selected && focused) DrawFocusRect(dc, &cell);
    }
  }
}

LRESULT CALLBACK StringGrid::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StringGrid* grid = WindowOwner(window, message, lParam, &StringGrid::window_);
  // Without an owning object, the default procedure answers.
  if (grid == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return grid->Handle(message, wParam, lParam);
  } catch (...) {
    // Nothing may cross Windows' own code. The grid's own work fails only
    // for want of memory (the handlers it calls report their exceptions
    // themselves): the message is then left to the default handling.
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT StringGrid::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_SETFONT:
    case WM_GETFONT:
      return HandleDrawing(message, wParam, lParam);
    case WM_GETDLGCODE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_CONTEXTMENU:
      return HandleInput(message, wParam, lParam);
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT:
    case WM_SETTEXT:
    case kGridGetSelection:
    case kGridGetClippedCells:
      return HandleQuery(message, wParam, lParam);
    case WM_NCDESTROY: {
      // Destroyed with its parent: the object outlives its window.
      HWND window = window_;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

LRESULT StringGrid::HandleDrawing(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      RECT client;
      GetClientRect(window_, &client);
      // Drawn off the screen first, then copied in one go: no flicker.
      HDC memory = CreateCompatibleDC(dc);
      // The bitmap matches the client area, so the one BitBlt covers all of it.
      HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
      HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
      Paint(memory, client);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, oldBitmap);
      DeleteObject(bitmap);
      DeleteDC(memory);
      EndPaint(window_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_SETFONT:
      // The grid keeps only the handle; the font stays the sender's to delete. A redraw follows
      // only when the low word of lParam asks for it.
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(window_, nullptr, FALSE);
      return 0;
    default:  // WM_GETFONT
      return reinterpret_cast<LRESULT>(font_);
  }
}

LRESULT StringGrid::HandleInput(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      // Asks dialog navigation to pass arrow keys and characters to the grid instead of using them
      // itself.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The selected cell shows the focus rectangle only while the grid has
      // the focus.
      if (selectedRow_ >= 0) {
        const RECT cell = CellRect(layout::kValueColumn, selectedRow_);
        InvalidateRect(window_, &cell, FALSE);
      }
      // Leaving for another control of this window, not for another window.
      HWND next = reinterpret_cast<HWND>(wParam);
      // A null `next`, or a window under another top-level window, does not call onExit_.
      if (message == WM_KILLFOCUS && next != nullptr &&
          GetAncestor(next, GA_ROOT) == GetAncestor(window_, GA_ROOT) && onExit_) {
        onExit_();
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      SelectAt(lParam);
      return 0;
    case WM_CONTEXTMENU:
      if (onMenu_) onMenu_(MenuPoint(lParam));
      return 0;
    default: {  // WM_KEYDOWN
      // Ctrl alone counts, since GetKeyState is negative while a key is down. Ctrl+Shift+C and
      // Ctrl+Alt+C therefore fall through to MoveSelection, which ignores them.
      const bool control =
          GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0;
      if (control && (wParam == 'C' || wParam == VK_INSERT)) {
        if (onCopy_) onCopy_();
        return 0;
      }
      MoveSelection(static_cast<UINT>(wParam));
      return 0;
    }
  }
}

LRESULT StringGrid::HandleQuery(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(Text().size());
    case WM_GETTEXT: {
      // wParam is the buffer size in characters, null included. A 5-character buffer and 12
      // characters of text copy 4 characters and return 4.
      if (wParam == 0 || lParam == 0) return 0;
      const std::wstring text = Text();
      const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      text.copy(out, n);
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT:
      return FALSE;  // the cells are the text
    case kGridGetSelection:
      // The column goes in the low word and the row in the high word.
      return selectedRow_ < 0 ? -1 : MAKELONG(layout::kValueColumn, selectedRow_);
    default:  // kGridGetClippedCells
      return ClippedCells();
  }
}

}  // namespace vpo::shell_win32
