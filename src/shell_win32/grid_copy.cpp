/*
 * Carries out the result grid's copy commands. GridCopy hooks the grid's copy keys and context
 * menu. Run turns a command into text from the grid's value column by the application layer's
 * rules, and PutTextOnClipboard places that text on the clipboard. The popup menu is built fresh
 * for each right click and destroyed before its command runs.
 */
#include "shell_win32/grid_copy.h"

#include <cstring>

#include "app/layout.h"
#include "shell_win32/wide_text.h"

namespace vpo::shell_win32 {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

bool PutTextOnClipboard(HWND owner, const std::wstring& text) {
  // Another program may have the clipboard open for a moment.
  bool opened = false;
  // Up to ten tries, with a 20 ms pause after each failure, so a busy clipboard costs about 200 ms
  // before this gives up.
  for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
    opened = OpenClipboard(owner) != FALSE;
    if (!opened) Sleep(20);
  }
  if (!opened) return false;
  bool put = false;
  // Counts the terminating null: three characters take (3 + 1) × 2 = 8 bytes with Windows'
  // two-byte wchar_t.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (EmptyClipboard()) {
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* at = GlobalLock(memory)) {
        std::memcpy(at, text.c_str(), bytes);
        GlobalUnlock(memory);
        put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      // The clipboard owns what it took; what it did not take is ours.
      if (!put) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return put;
}

GridCopy::GridCopy(StringGrid& grid, HWND owner) : grid_(grid), owner_(owner) {
  // The lambdas hold `this`, so they reach this object for as long as the grid keeps them.
  grid_.SetOnCopy([this] { Run(kCopyCommand); });
  grid_.SetOnContextMenu([this](POINT at) { ShowMenu(at); });
}

HMENU GridCopy::CreateMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  const std::wstring copy = Widen(vpo::app::CopyMenuText) + L'\t' + Widen(vpo::app::CopyMenuKey);
  const std::wstring copyAll = Widen(vpo::app::CopyAllMenuText);
  AppendMenuW(menu, MF_STRING, kCopyCommand, copy.c_str());
  AppendMenuW(menu, MF_STRING, kCopyAllCommand, copyAll.c_str());
  return menu;
}

void GridCopy::Run(UINT command) {
  const vpo::app::GridValues values = Values();
  if (command == kCopyCommand) {
    PutTextOnClipboard(owner_, Widen(vpo::app::CopiedValues(values, grid_.SelectedRow(), kLineBreak)));
  } else if (command == kCopyAllCommand) {
    PutTextOnClipboard(owner_, Widen(vpo::app::CopiedRows(values, kLineBreak)));
  }
}

void GridCopy::ShowMenu(POINT at) {
  HMENU menu = CreateMenu();
  if (menu == nullptr) return;
  // The menu keeps the keyboard focus where it is, so the selected cell
  // stays selected for "Копировать".
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, owner_, nullptr));
  DestroyMenu(menu);
  // A dismissed menu makes TrackPopupMenu return 0, which matches neither command, so Run then
  // copies nothing.
  Run(command);
}

vpo::app::GridValues GridCopy::Values() const {
  vpo::app::GridValues values;
  // Reads only the value column, one entry per element of GridValues; each cell's wide text is
  // narrowed to UTF-8 for the application layer.
  for (size_t row = 0; row < values.size(); ++row)
    values[row] = Narrow(grid_.Cell(vpo::app::layout::kValueColumn, static_cast<int>(row)));
  return values;
}

}  // namespace vpo::shell_win32
