// Decoding by content, in a fixed order. TGA goes first although it has no
// signature; its strict header check lets PNG, JPEG and BMP files through.
#include "platform/decode.h"

namespace kelmar {

std::optional<Image> DecodeImage(const uint8_t* data, size_t size, size_t maxPixels) {
  if (auto image = DecodeTga(data, size, maxPixels)) return image;
  if (auto image = DecodePng(data, size, maxPixels)) return image;
  if (auto image = DecodeJpeg(data, size, maxPixels)) return image;
  return DecodeBmp(data, size, maxPixels);
}

}  // namespace kelmar
