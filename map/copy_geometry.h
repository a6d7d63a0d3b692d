// Where a sector's texture copies fall on the screen: their scale and the
// canvas's rule for the first pixel an edge covers. Shared by the sector's
// drawing and the painter's cover rules, which must agree to the pixel.
#pragma once
#include <cmath>

namespace kelmar {

// A sector draws each copy of its texture at a quarter of the frame's size.
constexpr double kSectorCopyScale = 0.25;

// The first pixel along one axis whose centre lies at or after `edge`, as the
// canvas places an image edge in its double arithmetic: ceil(edge - 0.5),
// clamped to [0, limit] (0 for NaN).
inline int FirstPixelAtOrAfter(double edge, int limit) {
  const double first = std::ceil(edge - 0.5);
  if (!(first > 0)) return 0;
  return first >= limit ? limit : static_cast<int>(first);
}

}  // namespace kelmar
