#pragma once
// What the result grid's copy commands give, for every front-end; a
// front-end shows the context menu and puts the text on its clipboard.
//
//   Ctrl+C, Ctrl+Insert, "Копировать"  the selected value cell; when no cell
//                                      is selected, the three values
//   "Копировать всё"                   the three rows, label TAB value
//
// Several rows are one per line, each ended by the clipboard's line break
// (CR LF on Windows, LF elsewhere), so that a paste into a spreadsheet or a
// table keeps the cells apart. Values are copied as the grid shows them.

#include <array>
#include <string>
#include <string_view>

namespace vpo::app {

inline constexpr std::string_view CopyMenuText = "Копировать";
inline constexpr std::string_view CopyAllMenuText = "Копировать всё";
// The key that "Копировать" shows beside its text.
inline constexpr std::string_view CopyMenuKey = "Ctrl+C";

// The value cells top to bottom, as shown (UTF-8; "" for a cell that has no
// text yet).
using GridValues = std::array<std::string, 3>;

// Ctrl+C, Ctrl+Insert and "Копировать": the value of `selectedRow` alone,
// with no line break; or, when no cell is selected (-1), the three values,
// one per line.
std::string CopiedValues(const GridValues& values, int selectedRow, std::string_view lineBreak);

// "Копировать всё": each row's label, a tab and its value, one row per line.
std::string CopiedRows(const GridValues& values, std::string_view lineBreak);

}  // namespace vpo::app
