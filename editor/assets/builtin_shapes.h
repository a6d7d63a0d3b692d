// Pixel definitions of the built-in images: the 16 x 16 grid cell and the
// 64 x 112 outline sheet of 28 frames (13 shapes in white, the same in
// yellow, a blue square, an empty frame).
#pragma once
#include <cstdint>

#include "map/outline_sheet.h"
#include "platform/editor_constants.h"
#include "platform/image.h"

namespace kelmar {

// True when pixel (x, y), 0-15, belongs to outline shape 0-12.
bool ShapeHasPixel(int shape, int x, int y);

// Sets pixel (x, y), inside the image, to 0xRRGGBBAA.
void PutPixel(Image& image, int x, int y, uint32_t rgba);

Image MakeGridCell();
Image MakeOutlineSheet();

}  // namespace kelmar
