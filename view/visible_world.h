// The world rectangle a canvas can show through its origin.
#pragma once
#include "map/world_rect.h"

namespace kelmar {

class Canvas;

// Every world position that can land in the window under the canvas origin
// (scale 1), widened by the rounding that float positions can add far from 0.
WorldRect VisibleWorldRect(const Canvas& canvas);

}  // namespace kelmar
