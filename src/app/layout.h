#pragma once
// The windows' geometry in pixels at 96 pixels per inch: the one place it is
// written. Both front-ends lay their windows out from it, scaled to the
// screen where the toolkit does not scale for them, and their tests read it
// from here. Rectangles are left, top, width, height in the window's client
// area.

#include <string_view>

namespace vpo::app::layout {

struct Rect {
  int left;
  int top;
  int width;
  int height;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  int x;
  int y;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width;
  int height;
  friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr int kDesignDpi = 96;

// The form font: "MS Sans Serif", 11-pixel characters (8 points at 96 DPI).
inline constexpr std::string_view kFontFace = "MS Sans Serif";
inline constexpr int kFontPixelHeight = 11;

// The main window: fixed size, centred on the screen when first shown.
inline constexpr Size kMainClient{389, 93};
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
// Both columns start this wide; FormCreate then sets the two widths below.
inline constexpr int kDefaultColumnWidth = 150;
inline constexpr int kLabelColumnWidth = 160;
inline constexpr int kValueColumnWidth = 214;
inline constexpr int kGridRowHeight = 18;
inline constexpr int kGridLineWidth = 1;
// A cell's text starts this far in from the cell's left (and top) edge.
inline constexpr int kCellTextMargin = 2;

// The diagnostics window: outer size on its first showing, and its memo,
// which keeps its size when the window is resized.
inline constexpr Size kTestFormOuter{517, 594};
inline constexpr Rect kMemo2{0, 0, 497, 553};

}  // namespace vpo::app::layout
