/*
 * Table tests of the two copy rules behind the result grid. CopiedValues gives the selected value
 * alone with no line break, or all three values each ending in the break when no row 0..2 is
 * selected. CopiedRows always gives every row as label, tab, value and break. The cases cover both
 * line-break styles and the grid's two empty states.
 */
#include "app/grid_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace vpo::app {
namespace {

// The three value cells, top row first, after a press that found an instrument.
const GridValues kFound{"ЗЕЛ-ВРТ/1234", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"};
// A press that found nothing leaves one space in each cell; before any press the cells hold no
// text at all, and both are copied exactly as they are.
const GridValues kNothingFound{" ", " ", " "};
const GridValues kBeforeAnyPress{"", "", ""};

struct CopyCase {
  const char* name;
  GridValues values;
  // -1 means no selection; row 3 lies outside the grid and is treated the same way.
  int selectedRow;
  const char* lineBreak;
  std::string copied;
  std::string rows;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class GridCopyRule : public testing::TestWithParam<CopyCase> {};

TEST_P(GridCopyRule, ValuesAndRows) {
  const CopyCase& c = GetParam();
  EXPECT_EQ(CopiedValues(c.values, c.selectedRow, c.lineBreak), c.copied);
  // All the rows, whatever is selected.
  EXPECT_EQ(CopiedRows(c.values, c.lineBreak), c.rows);
}

// Each row is label, tab and value, and the last row also ends with the line break.
const std::string kRowsLf =
    "Модель прибора\tЗЕЛ-ВРТ/1234\nНомер версии ПО\tV10.20\n"
    "Цифровой идентификатор ПО\t365855C93D425F2EAA3A55EEB4813D26\n";
const std::string kRowsCrLf =
    "Модель прибора\tЗЕЛ-ВРТ/1234\r\nНомер версии ПО\tV10.20\r\n"
    "Цифровой идентификатор ПО\t365855C93D425F2EAA3A55EEB4813D26\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, GridCopyRule,
    testing::Values(CopyCase{"SelectedModel", kFound, 0, "\n", "ЗЕЛ-ВРТ/1234", kRowsLf},
                    CopyCase{"SelectedIdentifierNoLineBreak", kFound, 2, "\r\n",
                             "365855C93D425F2EAA3A55EEB4813D26", kRowsCrLf},
                    CopyCase{"NoSelectionThreeValues", kFound, -1, "\n",
                             "ЗЕЛ-ВРТ/1234\nV10.20\n365855C93D425F2EAA3A55EEB4813D26\n", kRowsLf},
                    CopyCase{"NoSelectionWindowsLineBreaks", kFound, -1, "\r\n",
                             "ЗЕЛ-ВРТ/1234\r\nV10.20\r\n365855C93D425F2EAA3A55EEB4813D26\r\n", kRowsCrLf},
                    // As the grid shows them: the blanks of nothing found, nothing at all
                    // before the first press.
                    CopyCase{"NothingFoundSelected", kNothingFound, 1, "\n", " ",
                             "Модель прибора\t \nНомер версии ПО\t \nЦифровой идентификатор ПО\t \n"},
                    CopyCase{"BeforeAnyPress", kBeforeAnyPress, -1, "\n", "\n\n\n",
                             "Модель прибора\t\nНомер версии ПО\t\nЦифровой идентификатор ПО\t\n"},
                    CopyCase{"ARowOutsideTheGridIsNoSelection", kFound, 3, "\n",
                             "ЗЕЛ-ВРТ/1234\nV10.20\n365855C93D425F2EAA3A55EEB4813D26\n", kRowsLf}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vpo::app
