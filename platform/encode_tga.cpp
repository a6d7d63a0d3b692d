// TGA encoding: true colour, 16 (5-5-5 plus one alpha bit), 24 or 32 bits per
// pixel, raw or run-length encoded. Packets never cross a row, as the format
// recommends, so any reader can decode the rows independently.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/encode.h"
#include "platform/little_endian.h"

namespace kelmar {

namespace {

constexpr size_t kMaxPacketPixels = 128;

void AppendPixel(std::vector<uint8_t>& out, const uint8_t* p, int bitsPerPixel) {
  if (bitsPerPixel == 16) {
    const uint32_t v = (p[3] >= 128 ? 0x8000u : 0u) | ((p[0] >> 3u) << 10) | ((p[1] >> 3u) << 5) | (p[2] >> 3u);
    AppendLe16(out, v);
    return;
  }
  out.push_back(p[2]);
  out.push_back(p[1]);
  out.push_back(p[0]);
  if (bitsPerPixel == 32) out.push_back(p[3]);
}

bool SameStored(const uint8_t* a, const uint8_t* b, int bitsPerPixel) {
  if (bitsPerPixel == 16) {
    return (a[0] >> 3) == (b[0] >> 3) && (a[1] >> 3) == (b[1] >> 3) && (a[2] >> 3) == (b[2] >> 3) &&
           (a[3] >= 128) == (b[3] >= 128);
  }
  return std::memcmp(a, b, bitsPerPixel == 32 ? 4 : 3) == 0;
}

void AppendRleRow(std::vector<uint8_t>& out, const Image& image, int y, int bitsPerPixel) {
  const int width = image.width;
  int x = 0;
  while (x < width) {
    // A run: two or more equal pixels.
    int run = 1;
    while (x + run < width && run < static_cast<int>(kMaxPacketPixels) &&
           SameStored(image.PixelAt(x, y), image.PixelAt(x + run, y), bitsPerPixel))
      ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      AppendPixel(out, image.PixelAt(x, y), bitsPerPixel);
      x += run;
      continue;
    }
    // A raw packet up to the next run of two.
    int count = 1;
    while (x + count < width && count < static_cast<int>(kMaxPacketPixels) &&
           !(x + count + 1 < width &&
             SameStored(image.PixelAt(x + count, y), image.PixelAt(x + count + 1, y), bitsPerPixel)))
      ++count;
    out.push_back(static_cast<uint8_t>(count - 1));
    for (int i = 0; i < count; ++i) AppendPixel(out, image.PixelAt(x + i, y), bitsPerPixel);
    x += count;
  }
}

}  // namespace

std::vector<uint8_t> EncodeTga(const Image& image, int bitsPerPixel, bool rle, bool topOrigin) {
  if ((bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || image.width <= 0 || image.height <= 0 ||
      image.width > kMaxImageSide || image.height > kMaxImageSide ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    return {};
  const int alphaBits = bitsPerPixel == 32 ? 8 : bitsPerPixel == 16 ? 1 : 0;
  std::vector<uint8_t> out;
  out.push_back(0);  // no image id
  out.push_back(0);  // no colour map
  out.push_back(rle ? 10 : 2);
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour map fields: none
  AppendLe16(out, 0);                             // x origin
  AppendLe16(out, 0);                             // y origin
  AppendLe16(out, static_cast<uint32_t>(image.width));
  AppendLe16(out, static_cast<uint32_t>(image.height));
  out.push_back(static_cast<uint8_t>(bitsPerPixel));
  out.push_back(static_cast<uint8_t>(alphaBits | (topOrigin ? 0x20 : 0)));

  for (int i = 0; i < image.height; ++i) {
    const int y = topOrigin ? i : image.height - 1 - i;
    if (rle) {
      AppendRleRow(out, image, y, bitsPerPixel);
    } else {
      for (int x = 0; x < image.width; ++x) AppendPixel(out, image.PixelAt(x, y), bitsPerPixel);
    }
  }
  return out;
}

}  // namespace kelmar
