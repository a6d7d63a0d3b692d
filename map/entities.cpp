#include "map/entities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "map/copy_geometry.h"
#include "map/outline_sheet.h"
#include "platform/draw_interrupt.h"
#include "platform/canvas.h"
#include "platform/editor_constants.h"

namespace kelmar {

namespace {

constexpr float kSectorScale = static_cast<float>(kSectorCopyScale);

void SetInk(Canvas& canvas, const Ink& ink) {
  canvas.SetColor(ink.r, ink.g, ink.b);
  canvas.SetAlpha(ink.alpha);
}

// What a tile and a thing draw first: their ink and scale 1 set whether shown
// or not, then the texture stretched over the cell at (x, y). False when the
// layer is hidden and nothing more is drawn.
bool DrawCellTexture(Canvas& canvas, const Ink& ink, const LayerStyle& style, int x, int y, const Image* texture) {
  SetInk(canvas, ink);
  canvas.SetScale(1, 1);
  if (!style.visible) return false;
  if (texture)
    canvas.DrawImageStretched(*texture, 0, static_cast<float>(x), static_cast<float>(y), kCellSize, kCellSize);
  return true;
}

struct CopyRange {
  int64_t first = 0;
  int64_t last = -1;  // empty when last < first
};

// Copies start at `start + kCellSize * i` for i in [0, lastIndex] and are
// `copySize` wide on screen. Only those that can touch [0, windowSize) after
// the origin are returned; the rest would draw nothing. The range is widened
// by one copy on each side so rounding never drops a visible one, and by as
// many more as a position may move when it is rounded to float (up to 256
// pixels at 2^33).
CopyRange VisibleCopies(int64_t start, int64_t lastIndex, double origin, double copySize,
                        int windowSize) {
  const double worldLeft = -static_cast<double>(origin) - static_cast<double>(start);
  const double farthest = std::max(std::fabs(static_cast<double>(start)),
                                   std::fabs(static_cast<double>(start) + static_cast<double>(kCellSize) * lastIndex));
  const double margin = std::ceil(std::ldexp(farthest, -24) / kCellSize) + 1;
  double lo = std::floor((worldLeft - copySize) / kCellSize) - margin;
  double hi = std::ceil((worldLeft + windowSize) / kCellSize) + margin;
  // Clamp in floating point before converting: the bounds can be far outside
  // the index range (or not finite for an absurd origin).
  lo = std::clamp(lo, 0.0, static_cast<double>(lastIndex) + 1);
  hi = std::clamp(hi, -1.0, static_cast<double>(lastIndex));
  if (!(lo <= hi)) return {};
  return {static_cast<int64_t>(lo), static_cast<int64_t>(hi)};
}

// The first pixel along one axis a copy at `position` covers, as the canvas
// places it after the origin.
int FirstCoveredPixel(float position, float origin, int limit) {
  return FirstPixelAtOrAfter(static_cast<double>(position) + static_cast<double>(origin), limit);
}

// Drawn row after row, column after column, each pixel ends up showing the
// last row covering it and, in that row, the last column covering it. A copy
// further right or down never starts or ends further left or up (positions
// only grow, and rounding keeps their order), so of copy (r, c) that is the
// part before the first pixel of column c + 1 and above the first pixel of
// row r + 1, when those are drawn. Opaque at alpha 1, that part replaces
// whatever lay there, so the rest of the copy need not be drawn at all.
void DrawTopmostParts(const TSector& s, Canvas& canvas, CopyRange rows, CopyRange cols, DrawInterrupt& interrupt) {
  const float ox = canvas.OriginX(), oy = canvas.OriginY();
  auto column = [&](int64_t c) { return static_cast<float>(s.x + kCellSize * c); };
  auto row = [&](int64_t r) { return static_cast<float>(s.y + kCellSize * r); };
  for (int64_t r = rows.first; r <= rows.last; ++r) {
    const int bottom = r < rows.last ? FirstCoveredPixel(row(r + 1), oy, Canvas::kHeight) : Canvas::kHeight;
    if (bottom <= 0) continue;  // every pixel of this row shows a later one
    for (int64_t c = cols.first; c <= cols.last; ++c) {
      const int right = c < cols.last ? FirstCoveredPixel(column(c + 1), ox, Canvas::kWidth) : Canvas::kWidth;
      if (right <= 0) continue;
      if (interrupt.Stop(int64_t{right} * bottom)) return;
      canvas.DrawImageClipped(*s.texture, 0, column(c), row(r), {0, 0, right, bottom});
    }
  }
}

// The positions of copies `range` from `start`, as the copies one by one
// take them (start + 16 i rounded to float): a first and a step while every
// one is exact in float, else listed.
GridPositions CopyPositions(int64_t start, CopyRange range) {
  GridPositions positions;
  positions.count = static_cast<size_t>(range.last - range.first + 1);
  const int64_t first = start + kCellSize * range.first, last = start + kCellSize * range.last;
  constexpr int64_t kExactInFloat = int64_t{1} << 24;
  if (std::llabs(first) < kExactInFloat && std::llabs(last) < kExactInFloat) {
    positions.first = static_cast<float>(first);
    positions.step = kCellSize;
    return positions;
  }
  for (int64_t i = range.first; i <= range.last; ++i) positions.list.push_back(static_cast<float>(start + kCellSize * i));
  return positions;
}

// Whether a pixel can lie under more copies than a grid's tables cost: there
// the canvas works each pixel out from its topmost copy down. Smaller copies
// (textures up to 256 pixels) are drawn one by one.
bool CopiesPileDeep(double copyW, double copyH) {
  constexpr double kDeepestDrawnOneByOne = 16;
  return std::ceil(copyW / kCellSize) * std::ceil(copyH / kCellSize) > kDeepestDrawnOneByOne;
}

}  // namespace

void TTile::Render(Canvas& canvas, const LayerStyle& style, const Image& linesImage) const {
  if (!DrawCellTexture(canvas, InkOf(style), style, x, y, texture)) return;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  canvas.DrawImage(linesImage, OutlineFrame(), fx, fy);
  DrawNumber(canvas);
}

void TTile::RenderNumber(Canvas& canvas, const LayerStyle& style) const {
  if (DrawCellTexture(canvas, InkOf(style), style, x, y, nullptr)) DrawNumber(canvas);
}

void TTile::DrawNumber(Canvas& canvas) const {
  if (id != 0) canvas.DrawText(static_cast<float>(x) + 4, static_cast<float>(y) + 2, std::to_string(id));
}

void TSector::Render(Canvas& canvas, const LayerStyle& style, DrawInterrupt* interrupt) const {
  DrawInterrupt never;
  DrawInterrupt& stop = interrupt != nullptr ? *interrupt : never;
  // |x1 - x| can reach 2^32 - 1, so the extent is worked out in 64 bits.
  const int64_t w = std::abs(int64_t{x1} - x);
  const int64_t h = std::abs(int64_t{y1} - y);
  SetInk(canvas, InkOf(style));
  canvas.SetScale(kSectorScale, kSectorScale);
  if (style.visible && texture) {
    // Truncating division: a width of 0 still gives one column.
    const int64_t lastColumn = (w - 1) / kCellSize;
    const int64_t lastRow = (h - 1) / kCellSize;
    const double copyW = FrameWidth(*texture) * static_cast<double>(kSectorScale);
    const double copyH = FrameHeight(*texture) * static_cast<double>(kSectorScale);
    // A huge sector must not cost a loop over columns nobody can see.
    const CopyRange rows = VisibleCopies(y, lastRow, canvas.OriginY(), copyH, Canvas::kHeight);
    const CopyRange cols = VisibleCopies(x, lastColumn, canvas.OriginX(), copyW, Canvas::kWidth);
    if (DrawsAsOneGrid(style)) {
      canvas.DrawImageGrid(*texture, 0, CopyPositions(x, cols), CopyPositions(y, rows), stop);
    } else if (style.Full() && FrameZeroOpaque(*texture)) {
      DrawTopmostParts(*this, canvas, rows, cols, stop);
    } else {
      // What one copy can write at most: its size, clipped to the window.
      const int64_t copyPixels = static_cast<int64_t>(std::min(copyW + 1, double{Canvas::kWidth})) *
                                 static_cast<int64_t>(std::min(copyH + 1, double{Canvas::kHeight}));
      for (int64_t r = rows.first; r <= rows.last; ++r) {
        const float py = static_cast<float>(y + kCellSize * r);
        for (int64_t c = cols.first; c <= cols.last; ++c) {
          if (stop.Stop(copyPixels)) {
            canvas.SetScale(1, 1);
            return;
          }
          canvas.DrawImage(*texture, 0, static_cast<float>(x + kCellSize * c), py);
        }
      }
    }
  }
  canvas.SetScale(1, 1);
}

bool TSector::DrawsAsOneGrid(const LayerStyle& style) const {
  if (!style.visible || texture == nullptr || (style.Full() && FrameZeroOpaque(*texture))) return false;
  return CopiesPileDeep(FrameWidth(*texture) * static_cast<double>(kSectorScale),
                        FrameHeight(*texture) * static_cast<double>(kSectorScale));
}

void TThing::Render(Canvas& canvas, const LayerStyle& style, const Image& linesImage) const {
  if (!DrawCellTexture(canvas, InkOf(style), style, x, y, texture)) return;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  canvas.DrawImage(linesImage, kFrameBlueSquare, fx, fy);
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
