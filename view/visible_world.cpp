#include "view/visible_world.h"

#include <cmath>

#include "platform/canvas.h"

namespace kelmar {

namespace {

// Positions reach the canvas as floats: a world coordinate v and the origin
// are each off by up to |v| * 2^-24 after rounding. Twice that, plus a few
// pixels, covers both.
int64_t RoundingMargin(double origin) { return 4 + static_cast<int64_t>(std::fabs(origin) / (1 << 22)); }

}  // namespace

WorldRect VisibleWorldRect(const Canvas& canvas) {
  const double ox = canvas.OriginX(), oy = canvas.OriginY();
  // An origin that is not finite draws nothing anywhere.
  if (!std::isfinite(ox) || !std::isfinite(oy) || std::fabs(ox) > 1e15 || std::fabs(oy) > 1e15) return {};
  const int64_t mx = RoundingMargin(ox), my = RoundingMargin(oy);
  const int64_t left = static_cast<int64_t>(std::floor(-ox)) - mx;
  const int64_t top = static_cast<int64_t>(std::floor(-oy)) - my;
  return {left, top, left + Canvas::kWidth + 2 * mx + 1, top + Canvas::kHeight + 2 * my + 1};
}

}  // namespace kelmar
