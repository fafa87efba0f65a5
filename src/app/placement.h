#pragma once
// Where a window goes when it is first shown, for every front-end: the main
// window centred on the screen, the diagnostics window centred over the main
// window; either kept whole on the screen.

#include "app/layout.h"

namespace vpo::app {

// The top left corner for a window of outer size `size` centred over `over`,
// then moved no more than it takes to lie inside `area` (the work area of
// the screen, without task bars and panels). A window larger than the area
// keeps its left and top edges on the area's. All in screen pixels.
layout::Point FirstShowPlace(const layout::Rect& over, layout::Size size, const layout::Rect& area);

}  // namespace vpo::app
