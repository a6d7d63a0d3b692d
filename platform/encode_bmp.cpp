// BMP encoding: BITMAPINFOHEADER, uncompressed BGR (24-bit) or BGRA (32-bit,
// fourth byte alpha), rows padded to 4 bytes, bottom-up unless topDown.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/encode.h"
#include "platform/little_endian.h"

namespace kelmar {

// Returns an empty vector when bitsPerPixel is neither 24 nor 32, a side is outside
// 1..kMaxImageSide, or rgba does not hold exactly width x height x 4 bytes.
std::vector<uint8_t> EncodeBmp(const Image& image, int bitsPerPixel, bool topDown) {
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) || image.width <= 0 || image.height <= 0 ||
      image.width > kMaxImageSide || image.height > kMaxImageSide ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    return {};
  const size_t bytesPerPixel = static_cast<size_t>(bitsPerPixel) / 8;
  // Each stored row is rounded up to a multiple of four bytes: width 3 at 24 bits gives 9 bytes,
  // (9 + 3) / 4 * 4 = 12, so three zero bytes pad every row; 32-bit rows never need padding.
  const size_t stride = (static_cast<size_t>(image.width) * bytesPerPixel + 3) / 4 * 4;
  const size_t headers = 14 + 40;
  const size_t pixelBytes = stride * static_cast<size_t>(image.height);

  std::vector<uint8_t> out;
  out.reserve(headers + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  // File size covers the 14-byte file header, the 40-byte info header and the padded pixel rows.
  AppendLe32(out, static_cast<uint32_t>(headers + pixelBytes));
  AppendLe32(out, 0);
  // Pixels start straight after the two headers, since no palette is written.
  AppendLe32(out, static_cast<uint32_t>(headers));
  AppendLe32(out, 40);
  AppendLe32(out, static_cast<uint32_t>(image.width));
  // A negative height marks top-down rows; the cast keeps its two's complement bits, which readers
  // take as signed.
  AppendLe32(out, static_cast<uint32_t>(topDown ? -image.height : image.height));
  AppendLe16(out, 1);  // planes
  AppendLe16(out, static_cast<uint32_t>(bitsPerPixel));
  AppendLe32(out, 0);  // BI_RGB
  AppendLe32(out, static_cast<uint32_t>(pixelBytes));
  AppendLe32(out, 2835);  // 72 dpi
  AppendLe32(out, 2835);
  AppendLe32(out, 0);  // colours used
  AppendLe32(out, 0);  // colours important

  for (int i = 0; i < image.height; ++i) {
    // Bottom-up files store the image's last row first.
    const int y = topDown ? i : image.height - 1 - i;
    const size_t rowStart = out.size();
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.PixelAt(x, y);
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (bytesPerPixel == 4) out.push_back(p[3]);
    }
    // Zero-fills the row out to the padded stride.
    out.resize(rowStart + stride, 0);
  }
  return out;
}

}  // namespace kelmar
