// Image decoding by content: TGA, PNG, JPEG, BMP tried in that order; the
// first that succeeds gives the picture. Every decoder reads only inside the
// given bytes and rejects truncated data and sides over kMaxImageSide.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/image.h"

namespace kelmar {

// Pixel budget: images with more pixels are rejected as well. The editor
// keeps the default (every size up to kMaxImageSide square); fuzz targets pass
// less so that a small input cannot claim gigabytes.
constexpr size_t kMaxImagePixels = static_cast<size_t>(kMaxImageSide) * kMaxImageSide;

std::optional<Image> DecodeImage(const uint8_t* data, size_t size, size_t maxPixels = kMaxImagePixels);

std::optional<Image> DecodeTga(const uint8_t* data, size_t size, size_t maxPixels = kMaxImagePixels);
std::optional<Image> DecodePng(const uint8_t* data, size_t size, size_t maxPixels = kMaxImagePixels);
std::optional<Image> DecodeJpeg(const uint8_t* data, size_t size, size_t maxPixels = kMaxImagePixels);
std::optional<Image> DecodeBmp(const uint8_t* data, size_t size, size_t maxPixels = kMaxImagePixels);

}  // namespace kelmar
