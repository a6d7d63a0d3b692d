// Shared body of the image decoder fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/decode.h"

namespace kelmar {

// One megapixel: a small input can still claim any size up to the limit in
// its header, but the picture it decodes to stays a few megabytes.
constexpr size_t kFuzzMaxPixels = size_t(1) << 20;

using ImageDecoder = std::optional<Image> (*)(const uint8_t*, size_t, size_t);

// A picture must be what it claims: sizes inside the limits, a buffer of
// exactly width x height pixels, frames set to the whole picture.
inline void CheckPicture(const Image& image) {
  const bool sane = image.width >= 1 && image.height >= 1 && image.width <= kMaxImageSide &&
                    image.height <= kMaxImageSide &&
                    static_cast<size_t>(image.width) * static_cast<size_t>(image.height) <= kFuzzMaxPixels &&
                    image.rgba.size() == static_cast<size_t>(image.width) * image.height * 4 &&
                    image.frameWidth == image.width && image.frameHeight == image.height && image.frameCount == 1;
  if (!sane) std::abort();
  unsigned sum = 0;  // reads every byte, so the sanitizers see any bad buffer
  for (uint8_t b : image.rgba) sum += b;
  volatile unsigned sink = sum;
  (void)sink;
}

inline std::optional<Image> FuzzDecode(ImageDecoder decode, const uint8_t* data, size_t size) {
  std::optional<Image> image = decode(data, size, kFuzzMaxPixels);
  if (image) CheckPicture(*image);
  return image;
}

}  // namespace kelmar
