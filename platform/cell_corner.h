// Snapping a coordinate to the corner of its cell: the map grid's 16-pixel
// cells and the palette's 64-pixel ones alike.
#pragma once
#include <algorithm>
#include <cstdint>

namespace kelmar {

// The corner of the `cellSize` cell holding `coordinate`, rounding toward zero
// like the integer division it stands for. The coordinate is taken in 64 bits
// (pointer plus a far camera can leave the int range) and the corner clamped
// to the whole cells between INT32_MIN and `highest`.
inline int CellCorner(int64_t coordinate, int cellSize, int64_t highest = INT32_MAX) {
  const int64_t corner = coordinate / cellSize * cellSize;
  const int64_t lowest = int64_t{INT32_MIN} / cellSize * cellSize;
  return static_cast<int>(std::clamp(corner, lowest, highest / cellSize * cellSize));
}

}  // namespace kelmar
