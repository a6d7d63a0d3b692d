// Test-only JPEG writer for variants the editor's encoder never makes.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace kelmar {

// kManyScans: grey, progressive, one scan per coefficient and bit plane (505).
enum class JpegVariant { kProgressive, kCmyk, kManyScans };

std::vector<uint8_t> WriteJpegVariant(const Image& image, JpegVariant variant);

}  // namespace kelmar
