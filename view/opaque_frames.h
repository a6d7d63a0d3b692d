// Whether an entity's texture replaces every pixel it covers when drawn at
// alpha 1: frame 0 wholly opaque (FrameZeroOpaque, kept with the image).
#pragma once
#include "platform/image.h"

namespace kelmar {

// Passed through the map drawing as the one place that answers it.
struct OpaqueFrames {
  bool operator()(const Image* image) const { return image != nullptr && FrameZeroOpaque(*image); }
};

}  // namespace kelmar
