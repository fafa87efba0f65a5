#pragma once
// The result grid: a small grid control of the program's own, since Windows
// has none. Two columns, three rows: column 0 is fixed (labels, drawn in the
// button-face colour, never selected), column 1 holds the values. Cells are
// read-only; at most one value cell is selected, by a click or the arrow
// keys. Grid lines between all cells, a sunken border.
//
// Its window text is the cells, a tab between the columns and CR LF after
// every row, so that tools outside the program (screen readers, test
// drivers) can read it; a value cell that has no text yet is empty there.
#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "app/layout.h"

namespace vpo::shell_win32 {

// Messages of the grid for tools outside the program.
// The selected cell as MAKELONG(col, row), or -1 when none is selected.
inline constexpr UINT kGridGetSelection = WM_APP + 1;
// The cells that show less than their whole text: bit (col * 3 + row) set
// for each.
inline constexpr UINT kGridGetClippedCells = WM_APP + 2;

class StringGrid {
 public:
  static constexpr int kColumns = vpo::app::layout::kGridColumns;
  static constexpr int kRows = vpo::app::layout::kGridRows;

  // Creates the grid as a child of `parent`; its owner then places it and
  // sets its metrics and column widths.
  StringGrid(HINSTANCE instance, HWND parent, int id);
  ~StringGrid();
  StringGrid(const StringGrid&) = delete;
  StringGrid& operator=(const StringGrid&) = delete;

  HWND Handle() const { return window_; }

  void SetCell(int col, int row, std::wstring text);
  const std::wstring& Cell(int col, int row) const;
  void SetColumnWidth(int col, int width);
  // Rows `rowHeight` high, grid lines `lineWidth` wide, the text
  // `textMargin` in from a cell's top left; all in pixels.
  void SetMetrics(int rowHeight, int lineWidth, int textMargin);
  // No cell selected and no current cell.
  void ClearSelection();
  // The selected value cell's row, or -1.
  int SelectedRow() const { return selectedRow_; }

  // Runs `onExit` whenever the keyboard focus leaves the grid for another
  // control of the same window (not when the window itself is left).
  void SetOnExit(std::function<void()> onExit) { onExit_ = std::move(onExit); }

  // Runs `onCopy` for Ctrl+C and Ctrl+Insert in the grid.
  void SetOnCopy(std::function<void()> onCopy) { onCopy_ = std::move(onCopy); }
  // Runs `onMenu` with the screen point where the grid's context menu goes:
  // for a right click (which first takes the focus and selects the value
  // cell under the pointer, as a left click does), and for the menu key or
  // Shift+F10 (below the selected cell, or the grid's first value cell).
  void SetOnContextMenu(std::function<void(POINT)> onMenu) { onMenu_ = std::move(onMenu); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Painting and the font.
  LRESULT HandleDrawing(UINT message, WPARAM wParam, LPARAM lParam);
  // The focus, the mouse and the keyboard.
  LRESULT HandleInput(UINT message, WPARAM wParam, LPARAM lParam);
  // What tools outside the program ask: the text, the selection, clipping.
  LRESULT HandleQuery(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc, const RECT& client);
  RECT CellRect(int col, int row) const;
  void Select(int row);
  void SelectAt(LPARAM clientPoint);
  void MoveSelection(UINT key);
  POINT MenuPoint(LPARAM screenPoint) const;
  std::wstring Text() const;
  LRESULT ClippedCells() const;

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  int rowHeight_ = 0;
  int lineWidth_ = 0;
  int textMargin_ = 0;
  std::array<int, kColumns> columnWidths_{};
  std::array<std::array<std::wstring, kRows>, kColumns> cells_;
  int selectedRow_ = -1;
  std::function<void()> onExit_;
  std::function<void()> onCopy_;
  std::function<void(POINT)> onMenu_;
};

}  // namespace vpo::shell_win32
