// Image encoders: PNG for captures and built-in images; JPEG, BMP and TGA for
// the demo textures and test fixtures.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace kelmar {

std::vector<uint8_t> EncodePng(const Image& image);
// Encodes `width` x `height` RGBA rows (e.g. a canvas) as PNG.
std::vector<uint8_t> EncodePngRgba(const uint8_t* rgba, int width, int height);
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality, bool grey = false);
// bitsPerPixel 24 or 32; bottom-up rows unless topDown.
std::vector<uint8_t> EncodeBmp(const Image& image, int bitsPerPixel, bool topDown = false);
// bitsPerPixel 16, 24 or 32; rle for run-length packets; bottom-up unless topOrigin.
std::vector<uint8_t> EncodeTga(const Image& image, int bitsPerPixel, bool rle, bool topOrigin = true);

}  // namespace kelmar
