// TGA decoding: true colour without colour map, raw (type 2) or run-length
// encoded (type 10), 15, 16, 24 or 32 bits per pixel, any origin corner.
// TGA has no signature, and it is the first format tried, so the header is
// checked strictly: anything else must fall through to the other decoders.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/decode.h"
#include "platform/decode_limits.h"
#include "platform/little_endian.h"

namespace kelmar {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kMaxPacketPixels = 128;

struct TgaHeader {
  size_t idLength;
  int imageType;
  int width;
  int height;
  int bytesPerPixel;
  bool sixteenBitAlpha;  // 16 bpp with one attribute bit: that bit is alpha
  bool rightToLeft;
  bool topOrigin;
};

std::optional<TgaHeader> ReadHeader(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return std::nullopt;
  const int colourMapType = data[1];
  const int imageType = data[2];
  const int bitsPerPixel = data[16];
  const int descriptor = data[17];
  if (colourMapType != 0 || (imageType != 2 && imageType != 10)) return std::nullopt;
  if (bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return std::nullopt;
  if ((descriptor & 0xC0) != 0) return std::nullopt;  // interleaved rows: never written by anything sane
  TgaHeader h;
  h.idLength = data[0];
  h.imageType = imageType;
  h.width = ReadLe16(data + 12);
  h.height = ReadLe16(data + 14);
  h.bytesPerPixel = (bitsPerPixel + 7) / 8;
  h.sixteenBitAlpha = bitsPerPixel == 16 && (descriptor & 0x0F) == 1;
  h.rightToLeft = (descriptor & 0x10) != 0;
  h.topOrigin = (descriptor & 0x20) != 0;
  if (kHeaderSize + h.idLength > size) return std::nullopt;
  return h;
}

// One stored pixel (BGR order, 5-5-5 packing for two bytes) to RGBA.
void ConvertPixel(const uint8_t* p, const TgaHeader& h, uint8_t* out) {
  switch (h.bytesPerPixel) {
    case 2: {
      const unsigned v = ReadLe16(p);
      const auto expand = [](unsigned five) { return static_cast<uint8_t>((five << 3) | (five >> 2)); };
      out[0] = expand((v >> 10) & 31);
      out[1] = expand((v >> 5) & 31);
      out[2] = expand(v & 31);
      out[3] = h.sixteenBitAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
      break;
    }
    case 3:
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = 255;
      break;
    default:
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = p[3];
      break;
  }
}

// Decodes `count` pixels in file order into `pixels` (RGBA). Raw data must be
// all there; RLE packets must neither run past the bytes nor past the image.
bool ReadPixels(const uint8_t* body, size_t bodySize, const TgaHeader& h, size_t count, uint8_t* pixels) {
  const size_t bpp = static_cast<size_t>(h.bytesPerPixel);
  if (h.imageType == 2) {
    if (bodySize / bpp < count) return false;
    for (size_t i = 0; i < count; ++i) ConvertPixel(body + i * bpp, h, pixels + i * 4);
    return true;
  }
  size_t pos = 0;
  size_t done = 0;
  while (done < count) {
    if (pos >= bodySize) return false;
    const uint8_t packet = body[pos++];
    const size_t length = static_cast<size_t>(packet & 0x7F) + 1;
    if (length > count - done) return false;
    if (packet & 0x80) {
      if (bodySize - pos < bpp) return false;
      uint8_t rgba[4];
      ConvertPixel(body + pos, h, rgba);
      pos += bpp;
      for (size_t i = 0; i < length; ++i, ++done)
        for (int c = 0; c < 4; ++c) pixels[done * 4 + c] = rgba[c];
    } else {
      if ((bodySize - pos) / bpp < length) return false;
      for (size_t i = 0; i < length; ++i, ++done, pos += bpp) ConvertPixel(body + pos, h, pixels + done * 4);
    }
  }
  return true;
}

}  // namespace

std::optional<Image> DecodeTga(const uint8_t* data, size_t size, size_t maxPixels) {
  if (!data) return std::nullopt;
  const std::optional<TgaHeader> header = ReadHeader(data, size);
  if (!header || !ImageSizeAllowed(header->width, header->height, maxPixels)) return std::nullopt;
  const TgaHeader& h = *header;
  const uint8_t* body = data + kHeaderSize + h.idLength;
  const size_t bodySize = size - kHeaderSize - h.idLength;
  const size_t count = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);

  // Before allocating: even all-run packets need one header and one pixel per
  // 128 pixels, so a short body cannot claim a huge picture.
  const size_t bpp = static_cast<size_t>(h.bytesPerPixel);
  const size_t minBody =
      h.imageType == 2 ? count * bpp : (count + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + bpp);
  if (bodySize < minBody) return std::nullopt;

  Image image = MakeImage(h.width, h.height);
  if (!ReadPixels(body, bodySize, h, count, image.rgba.data())) return std::nullopt;

  // Stored rows run bottom-up unless the top-origin bit is set.
  const size_t stride = static_cast<size_t>(h.width) * 4;
  if (!h.topOrigin) {
    for (int y = 0; y < h.height / 2; ++y) {
      uint8_t* a = image.rgba.data() + stride * static_cast<size_t>(y);
      uint8_t* b = image.rgba.data() + stride * static_cast<size_t>(h.height - 1 - y);
      std::swap_ranges(a, a + stride, b);
    }
  }
  if (h.rightToLeft) {
    for (int y = 0; y < h.height; ++y) {
      uint8_t* row = image.rgba.data() + stride * static_cast<size_t>(y);
      for (int x = 0; x < h.width / 2; ++x)
        for (int c = 0; c < 4; ++c) std::swap(row[x * 4 + c], row[(h.width - 1 - x) * 4 + c]);
    }
  }
  return image;
}

}  // namespace kelmar
