// Decoding by content: any bytes are refused or give a sound picture, and a
// decoded picture survives the encoders: stored again as PNG, 32-bit TGA
// (run-length) and 32-bit BMP, it decodes to the same pixels.
#include <vector>

#include "fuzz/decode_fuzz.h"
#include "platform/encode.h"

using namespace kelmar;

namespace {

// Re-encoding costs much more than decoding; small pictures say as much.
constexpr size_t kMaxRoundTripPixels = 64 * 64;

void ExpectSamePixels(const Image& image, const std::vector<uint8_t>& encoded) {
  const std::optional<Image> again = DecodeImage(encoded.data(), encoded.size());
  if (!again || again->width != image.width || again->height != image.height || again->rgba != image.rgba)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<Image> image = FuzzDecode(DecodeImage, data, size);
  if (!image || image->rgba.size() / 4 > kMaxRoundTripPixels) return 0;
  ExpectSamePixels(*image, EncodePng(*image));
  ExpectSamePixels(*image, EncodeTga(*image, 32, true));
  ExpectSamePixels(*image, EncodeBmp(*image, 32));
  return 0;
}
