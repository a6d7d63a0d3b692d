#include "map/entities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/editor_constants.h"
#include "platform/canvas.h"

namespace kelmar {

namespace {

constexpr int kTileFlaggedFrameOffset = 13;
constexpr int kThingOutlineFrame = 26;
constexpr float kTileDimmedAlpha = 0.3f;
constexpr float kSectorScale = 0.25f;


bool SectorHidden(int sectorClass, int editMode) {
  return editMode == kModeTiles || editMode == kModeThings ||
         (sectorClass == 0 && editMode == kModeCeilings) ||
         (sectorClass == 1 && editMode == kModeFloors);
}

struct CopyRange {
  int64_t first = 0;
  int64_t last = -1;  // empty when last < first
};

// Copies start at `start + kCellSize * i` for i in [0, lastIndex] and are
// `copySize` wide on screen. Only those that can touch [0, windowSize) after
// the origin are returned; the rest would draw nothing. The range is widened
// by one copy on each side so rounding never drops a visible one.
CopyRange VisibleCopies(int64_t start, int64_t lastIndex, double origin, double copySize,
                        int windowSize) {
  const double worldLeft = -static_cast<double>(origin) - static_cast<double>(start);
  double lo = std::floor((worldLeft - copySize) / kCellSize) - 1;
  double hi = std::ceil((worldLeft + windowSize) / kCellSize) + 1;
  // Clamp in floating point before converting: the bounds can be far outside
  // the index range (or not finite for an absurd origin).
  lo = std::clamp(lo, 0.0, static_cast<double>(lastIndex) + 1);
  hi = std::clamp(hi, -1.0, static_cast<double>(lastIndex));
  if (!(lo <= hi)) return {};
  return {static_cast<int64_t>(lo), static_cast<int64_t>(hi)};
}

}  // namespace

void TTile::Render(Canvas& canvas, int editMode, const Image& linesImage) const {
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(editMode == kModeTiles ? 1.0f : kTileDimmedAlpha);
  canvas.SetScale(1, 1);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  if (texture) canvas.DrawImageStretched(*texture, 0, fx, fy, kCellSize, kCellSize);
  canvas.DrawImage(linesImage, flag != 0 ? orientation + kTileFlaggedFrameOffset : orientation, fx, fy);
  if (id != 0) canvas.DrawText(fx + 4, fy + 2, std::to_string(id));
}

void TSector::Render(Canvas& canvas, int editMode) const {
  // |x1 - x| can reach 2^32 - 1, so the extent is worked out in 64 bits.
  const int64_t w = std::abs(int64_t{x1} - x);
  const int64_t h = std::abs(int64_t{y1} - y);
  canvas.SetColor(lightLevel, lightLevel, lightLevel);
  const bool hidden = SectorHidden(sectorClass, editMode);
  canvas.SetAlpha(hidden ? 0.0f : 1.0f);
  canvas.SetScale(kSectorScale, kSectorScale);
  if (!hidden && texture) {
    // Truncating division: a width of 0 still gives one column.
    const int64_t lastColumn = (w - 1) / kCellSize;
    const int64_t lastRow = (h - 1) / kCellSize;
    const double copyW = FrameWidth(*texture) * static_cast<double>(kSectorScale);
    const double copyH = FrameHeight(*texture) * static_cast<double>(kSectorScale);
    // A huge sector must not cost a loop over columns nobody can see.
    const CopyRange rows = VisibleCopies(y, lastRow, canvas.OriginY(), copyH, Canvas::kHeight);
    const CopyRange cols = VisibleCopies(x, lastColumn, canvas.OriginX(), copyW, Canvas::kWidth);
    for (int64_t r = rows.first; r <= rows.last; ++r) {
      const float py = static_cast<float>(y + kCellSize * r);
      for (int64_t c = cols.first; c <= cols.last; ++c)
        canvas.DrawImage(*texture, 0, static_cast<float>(x + kCellSize * c), py);
    }
  }
  canvas.SetScale(1, 1);
}

void TThing::Render(Canvas& canvas, const Image& linesImage) const {
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1);
  canvas.SetScale(1, 1);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  if (texture) canvas.DrawImageStretched(*texture, 0, fx, fy, kCellSize, kCellSize);
  canvas.DrawImage(linesImage, kThingOutlineFrame, fx, fy);
  canvas.SetColor(255, 255, 0);
  canvas.DrawText(fx + 4, fy + 2, std::to_string(flag));
  canvas.SetColor(255, 255, 255);
  // Eighths of a turn; y grows downwards, so 2 points down and 6 up.
  const double radians = 45.0 * angle * (3.14159265358979323846 / 180.0);
  const double cx = static_cast<double>(x) + 8;
  const double cy = static_cast<double>(y) + 8;
  canvas.DrawLine(static_cast<float>(cx), static_cast<float>(cy),
                  static_cast<float>(cx + 8 * std::cos(radians)),
                  static_cast<float>(cy + 8 * std::sin(radians)));
}

}  // namespace kelmar
