// Image decoding by content: TGA, PNG, JPEG, BMP tried in that order; the
// first that succeeds gives the picture. Every decoder reads only inside the
// given bytes and rejects truncated data and sides over kMaxImageSide.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/image.h"

std::optional<Image> DecodeImage(const uint8_t* data, size_t size);

std::optional<Image> DecodeTga(const uint8_t* data, size_t size);
std::optional<Image> DecodePng(const uint8_t* data, size_t size);
std::optional<Image> DecodeJpeg(const uint8_t* data, size_t size);
std::optional<Image> DecodeBmp(const uint8_t* data, size_t size);
