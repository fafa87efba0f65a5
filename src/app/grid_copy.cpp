/*
 * Builds the clipboard text for the grid's copy commands from the three value cells and the row
 * labels.
 */
#include "app/grid_copy.h"

#include "app/texts.h"

namespace vpo::app {

std::string CopiedValues(const GridValues& values, int selectedRow, std::string_view lineBreak) {
  // Any row outside 0..2, not only -1, falls back to every value: {"A","B","C"} with "\n" gives
  // "A\nB\nC\n".
  if (selectedRow >= 0 && static_cast<size_t>(selectedRow) < values.size())
    return values[static_cast<size_t>(selectedRow)];
  std::string text;
  for (const std::string& value : values) text.append(value).append(lineBreak);
  return text;
}

std::string CopiedRows(const GridValues& values, std::string_view lineBreak) {
  std::string text;
  for (size_t row = 0; row < values.size(); ++row)
    text.append(RowLabels[row]).append("\t").append(values[row]).append(lineBreak);
  return text;
}

}  // namespace vpo::app
