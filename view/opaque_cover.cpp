#include "view/opaque_cover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "map/drawn_area.h"
#include "platform/editor_constants.h"
#include "view/painter_tuning.h"

namespace kelmar {

namespace {

// Below this every integer, and every sum of two of them, is exact in float
// and in double.
constexpr double kExact = 1 << 24;

// The pixels along one axis the copies at `first` to `last` (positions as
// Render gives them to the canvas) of size `size` can cover: from the first
// copy's first pixel to the last one's end, in the canvas's own double
// arithmetic. Rounding is monotone, so every copy in between lies inside.
void Extent(int64_t first, int64_t last, double origin, double size, int limit, int& from, int& to) {
  const double start = static_cast<double>(static_cast<float>(first)) + origin;
  const double lastStart = static_cast<double>(static_cast<float>(last)) + origin;
  from = FirstPixelAtOrAfter(start, limit);
  to = FirstPixelAtOrAfter(lastStart + size, limit);
}

bool Empty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool Contains(const PixelRect& outer, const PixelRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

uint64_t Key(const PixelRect& r) {
  return uint64_t(uint16_t(r.left)) | uint64_t(uint16_t(r.top)) << 16 | uint64_t(uint16_t(r.right)) << 32 |
         uint64_t(uint16_t(r.bottom)) << 48;
}

int64_t Area(const PixelRect& r) { return Empty(r) ? 0 : int64_t{r.right - r.left} * (r.bottom - r.top); }

}  // namespace

OpaqueCover::OpaqueCover(const Canvas& canvas, const LayerStyle& style)
    : originX_(canvas.OriginX()), originY_(canvas.OriginY()) {
  exact_ = style.Full() && std::fabs(originX_) < kExact && std::fabs(originY_) < kExact &&
           originX_ == std::floor(originX_) && originY_ == std::floor(originY_);
}

PixelRect OpaqueCover::Reach(const TSector& s) const {
  if (s.texture == nullptr) return {};
  PixelRect r;
  Extent(s.x, LastCopyX(s), originX_, FrameWidth(*s.texture) * kSectorCopyScale, Canvas::kWidth, r.left, r.right);
  Extent(s.y, LastCopyY(s), originY_, FrameHeight(*s.texture) * kSectorCopyScale, Canvas::kHeight, r.top, r.bottom);
  return r;
}

// Copies at least 16 pixels on each axis touch their neighbours on the
// 16-pixel pitch, so with exact positions their union is the whole reach;
// opaque texels at alpha 1 replace whatever lay there.
PixelRect OpaqueCover::Replaced(const TSector& s, const PixelRect& reach, OpaqueFrames& opaque) const {
  if (!exact_ || s.texture == nullptr) return {};
  if (FrameWidth(*s.texture) < 4 * kCellSize || FrameHeight(*s.texture) < 4 * kCellSize) return {};
  for (int64_t v : {int64_t{s.x}, LastCopyX(s), int64_t{s.y}, LastCopyY(s)})
    if (std::abs(v) >= kExact) return {};
  return opaque(s.texture) ? reach : PixelRect{};
}

bool OpaqueCover::Hides(const PixelRect& r) {
  if (Empty(r)) return true;  // it writes no pixel
  if (rows_.empty()) return false;
  if (Contains(largest_, r) || known_.count(Key(r)) != 0) return true;
  for (int y = r.top; y < r.bottom; ++y)
    if (!RowHides(y, r.left, r.right)) return false;
  known_.insert(Key(r));
  return true;
}

void OpaqueCover::Add(const PixelRect& r) {
  if (Empty(r) || r.right - r.left < kLeastCoverWidth) return;
  if (rows_.empty()) rows_.resize(Canvas::kHeight);
  if (Area(r) > Area(largest_)) largest_ = r;
  known_.insert(Key(r));
  for (int y = r.top; y < r.bottom; ++y) AddToRow(y, r.left, r.right);
}

bool OpaqueCover::RowHides(int y, int first, int last) const {
  const std::vector<Span>& row = rows_[y];
  // The last span starting at or before `first`.
  auto it = std::upper_bound(row.begin(), row.end(), first, [](int v, const Span& s) { return v < s.first; });
  return it != row.begin() && std::prev(it)->last >= last;
}

void OpaqueCover::AddToRow(int y, int first, int last) {
  std::vector<Span>& row = rows_[y];
  // Spans overlapping or touching [first, last) merge with it.
  auto lo = std::lower_bound(row.begin(), row.end(), first, [](const Span& s, int v) { return s.last < v; });
  auto hi = std::upper_bound(lo, row.end(), last, [](int v, const Span& s) { return v < s.first; });
  if (lo != hi) {
    first = std::min(first, lo->first);
    last = std::max(last, std::prev(hi)->last);
  }
  const bool wasFull = row.size() == 1 && row[0].first == 0 && row[0].last == Canvas::kWidth;
  row.insert(row.erase(lo, hi), Span{first, last});
  if (!wasFull && first == 0 && last == Canvas::kWidth) ++fullRows_;
}

}  // namespace kelmar
