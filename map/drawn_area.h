// Where an entity's Render can leave pixels, as a conservative world
// rectangle, and the split of sectors into small (indexed by cell) and large.
#pragma once
#include <cstdint>

#include "map/copy_geometry.h"
#include "map/entities.h"
#include "map/world_rect.h"

namespace kelmar {

// Tiles and things draw a 16 x 16 square, but their number (up to three
// digits at x + 4, 16 rows high at y + 2) and a thing's facing line reach
// further: everything lies inside [x - 2, x + 32) x [y - 2, y + 32).
constexpr int64_t kSquareReachBefore = 2;
constexpr int64_t kSquareReachAfter = 32;

// A small sector spans at most this many pixels from its corner in each
// direction and has a texture no larger than kSmallSectorTexture, so all its
// copies lie within kSmallSectorReach of its corner. Anything else is large.
constexpr int64_t kSmallSectorSpan = 64;
constexpr int kSmallSectorTexture = 256;
constexpr int64_t kSmallSectorReach = 128;

inline int64_t SectorWidth(const TSector& s) {
  const int64_t d = int64_t{s.x1} - s.x;
  return d < 0 ? -d : d;
}
inline int64_t SectorHeight(const TSector& s) {
  const int64_t d = int64_t{s.y1} - s.y;
  return d < 0 ? -d : d;
}

// Where a sector's last column and last row of copies start: copies step by
// one cell from the corner, and truncating division gives a width of 0 one
// column.
inline int64_t LastCopyX(const TSector& s) { return s.x + (SectorWidth(s) - 1) / 16 * 16; }
inline int64_t LastCopyY(const TSector& s) { return s.y + (SectorHeight(s) - 1) / 16 * 16; }

// Size of the texture frame a sector draws at quarter scale ({0, 0} without
// one). The texture is looked up once for both: these run per sector on
// every load.
struct FrameSize {
  int width = 0;
  int height = 0;
};
inline FrameSize SectorTextureSize(const TSector& s) {
  const Image* texture = s.texture;
  if (texture == nullptr) return {};
  return {FrameWidth(*texture), FrameHeight(*texture)};
}

inline bool IsSmallSector(const TSector& s) {
  if (SectorWidth(s) > kSmallSectorSpan || SectorHeight(s) > kSmallSectorSpan) return false;
  const FrameSize frame = SectorTextureSize(s);
  return frame.width <= kSmallSectorTexture && frame.height <= kSmallSectorTexture;
}

inline WorldRect DrawnArea(const TTile& t) {
  return {t.x - kSquareReachBefore, t.y - kSquareReachBefore, t.x + kSquareReachAfter,
          t.y + kSquareReachAfter};
}
inline WorldRect DrawnArea(const TThing& t) {
  return {t.x - kSquareReachBefore, t.y - kSquareReachBefore, t.x + kSquareReachAfter,
          t.y + kSquareReachAfter};
}

// Copies start at (x + 16c, y + 16r) for c up to (w - 1) / 16 (rounding toward
// zero, so w = 0 still gives one column), each a quarter of the texture.
inline WorldRect DrawnArea(const TSector& s) {
  const FrameSize frame = SectorTextureSize(s);
  const int64_t copyW = frame.width / 4 + 1;
  const int64_t copyH = frame.height / 4 + 1;
  return {int64_t{s.x} - 1, int64_t{s.y} - 1, LastCopyX(s) + copyW + 1, LastCopyY(s) + copyH + 1};
}

}  // namespace kelmar
