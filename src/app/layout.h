#pragma once
// The windows' geometry in pixels at 96 pixels per inch, for front-ends that
// lay their controls out in code and for checks of those that use forms.
// Rectangles are left, top, width, height in the window's client area.

#include <string_view>

namespace vpo::app::layout {

struct Rect {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr int kDesignDpi = 96;

// The form font: "MS Sans Serif", 11-pixel characters (8 points at 96 DPI).
inline constexpr std::string_view kFontFace = "MS Sans Serif";
inline constexpr int kFontPixelHeight = 11;

// The main window: fixed size, centred on the screen when first shown.
inline constexpr int kMainClientWidth = 389;
inline constexpr int kMainClientHeight = 93;
inline constexpr Rect kComboBoxCOM{4, 4, 69, 21};
inline constexpr Rect kButtonInit{76, 4, 309, 20};
inline constexpr Rect kStringGridInfo{4, 28, 381, 61};
// The port list shows this many items when open, and scrolls for the rest.
inline constexpr int kPortListVisibleItems = 20;
inline constexpr int kPortItemHeight = 13;

// The result grid: two columns (labels, values), three rows.
inline constexpr int kGridColumns = 2;
inline constexpr int kGridRows = 3;
inline constexpr int kLabelColumn = 0;
inline constexpr int kValueColumn = 1;
inline constexpr int kLabelColumnWidth = 160;
inline constexpr int kValueColumnWidth = 214;
inline constexpr int kGridRowHeight = 18;
inline constexpr int kGridLineWidth = 1;

// The diagnostics window: outer size on its first showing, and its memo,
// which keeps its size when the window is resized.
inline constexpr int kTestFormOuterWidth = 517;
inline constexpr int kTestFormOuterHeight = 594;
inline constexpr Rect kMemo2{0, 0, 497, 553};

}  // namespace vpo::app::layout
