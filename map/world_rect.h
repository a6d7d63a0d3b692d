// A half-open rectangle of world pixels, [left, right) x [top, bottom), in
// 64 bits so sums of Int coordinates and sizes never overflow.
#pragma once
#include <cstdint>

namespace kelmar {

struct WorldRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;

  bool Intersects(const WorldRect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

}  // namespace kelmar
