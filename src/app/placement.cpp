#include "app/placement.h"

#include <algorithm>

namespace vpo::app {

namespace {

// The start of a span of `length` centred over [start, start + over), kept
// inside [areaStart, areaStart + area) where it fits.
int Placed(int start, int over, int length, int areaStart, int area) {
  const int centred = start + (over - length) / 2;
  return std::max(areaStart, std::min(centred, areaStart + area - length));
}

}  // namespace

layout::Point FirstShowPlace(const layout::Rect& over, layout::Size size, const layout::Rect& area) {
  return {Placed(over.left, over.width, size.width, area.left, area.width),
          Placed(over.top, over.height, size.height, area.top, area.height)};
}

}  // namespace vpo::app
