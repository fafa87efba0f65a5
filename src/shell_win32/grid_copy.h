#pragma once
// The result grid's copy commands in Windows: Ctrl+C and Ctrl+Insert in the
// grid, and its context menu with "Копировать" and "Копировать всё". What is
// copied is the application layer's rule (app/grid_copy.h); this puts it on
// the clipboard as Unicode text, lines ended by CR LF as Windows programs
// expect them.
#include <windows.h>

#include <string>

#include "app/grid_copy.h"
#include "shell_win32/string_grid.h"

namespace vpo::shell_win32 {

// The context menu's commands.
inline constexpr UINT kCopyCommand = 1;
inline constexpr UINT kCopyAllCommand = 2;

// Puts `text` on the clipboard as CF_UNICODETEXT, for `owner`; false when
// the clipboard could not be had (another program keeps it open).
bool PutTextOnClipboard(HWND owner, const std::wstring& text);

class GridCopy {
 public:
  // Takes `grid`'s copy keys and context menu; `owner` owns the menu and the
  // clipboard's text.
  GridCopy(StringGrid& grid, HWND owner);
  GridCopy(const GridCopy&) = delete;
  GridCopy& operator=(const GridCopy&) = delete;

  // The context menu (the caller destroys it).
  static HMENU CreateMenu();
  // Carries out one of the menu's commands.
  void Run(UINT command);

 private:
  void ShowMenu(POINT at);
  vpo::app::GridValues Values() const;

  StringGrid& grid_;
  HWND owner_;
};

}  // namespace vpo::shell_win32
