// Test-only JPEG writer for variants the editor's encoder never makes.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/image.h"

enum class JpegVariant { kProgressive, kCmyk };

std::vector<uint8_t> WriteJpegVariant(const Image& image, JpegVariant variant);
