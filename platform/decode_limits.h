// The size check every decoder applies before it allocates anything.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace kelmar {

// Both sides in 1..kMaxImageSide and at most maxPixels pixels in all.
inline bool ImageSizeAllowed(int64_t width, int64_t height, size_t maxPixels) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels;
}

}  // namespace kelmar
