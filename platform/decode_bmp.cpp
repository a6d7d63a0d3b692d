// BMP decoding: "BM" files with a BITMAPINFOHEADER or a later, longer header,
// uncompressed 1, 4 or 8 bits per pixel through a palette, 24-bit BGR, and
// 32-bit BGRA whose fourth byte is alpha (or 32-bit with explicit bit masks).
// Rows are padded to 4 bytes and stored bottom-up unless the height is negative.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/decode.h"
#include "platform/decode_limits.h"
#include "platform/little_endian.h"

namespace kelmar {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// One channel described by a contiguous bit mask, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;  // largest value after shifting

  static std::optional<Channel> FromMask(uint32_t mask) {
    Channel c;
    if (mask == 0) return c;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    if ((c.max & (c.max + 1)) != 0) return std::nullopt;  // holes in the mask
    return c;
  }
  uint8_t Of(uint32_t pixel, uint8_t absent) const {
    if (mask == 0) return absent;
    const uint32_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
  }
};

struct BmpLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitsPerPixel = 0;
  size_t stride = 0;      // bytes per stored row, padding included
  size_t pixelStart = 0;  // offset of the first stored row
  const uint8_t* palette = nullptr;  // BGRx entries
  uint32_t paletteSize = 0;
  bool bitfields = false;
  Channel red, green, blue, alpha;
};

// Masks follow a 40-byte header; longer headers hold them in place (the
// alpha mask only from 56 bytes on).
bool ReadMasks(const uint8_t* data, size_t size, uint32_t headerSize, BmpLayout& layout) {
  const size_t maskStart = kFileHeaderSize + kInfoHeaderSize;
  if (size < maskStart + 12) return false;
  const uint32_t alphaMask = (headerSize >= 56 && size >= maskStart + 16) ? ReadLe32(data + maskStart + 12) : 0;
  const auto r = Channel::FromMask(ReadLe32(data + maskStart));
  const auto g = Channel::FromMask(ReadLe32(data + maskStart + 4));
  const auto b = Channel::FromMask(ReadLe32(data + maskStart + 8));
  const auto a = Channel::FromMask(alphaMask);
  if (!r || !g || !b || !a || r->mask == 0 || g->mask == 0 || b->mask == 0) return false;
  layout.red = *r;
  layout.green = *g;
  layout.blue = *b;
  layout.alpha = *a;
  return true;
}

std::optional<BmpLayout> ReadLayout(const uint8_t* data, size_t size, size_t maxPixels) {
  if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const uint32_t pixelOffset = ReadLe32(data + 10);
  const uint32_t headerSize = ReadLe32(data + 14);
  if (headerSize < kInfoHeaderSize || headerSize > size - kFileHeaderSize) return std::nullopt;
  const int64_t width = ReadLeInt32(data + 18);
  const int64_t rawHeight = ReadLeInt32(data + 22);
  const uint16_t planes = ReadLe16(data + 26);
  const uint16_t bits = ReadLe16(data + 28);
  const uint32_t compression = ReadLe32(data + 30);
  const uint32_t coloursUsed = ReadLe32(data + 46);

  BmpLayout layout;
  const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (planes != 1 || !ImageSizeAllowed(width, height, maxPixels)) return std::nullopt;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.topDown = rawHeight < 0;
  layout.bitsPerPixel = bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  if (compression == kBiBitfields && bits == 32) {
    layout.bitfields = true;
    if (!ReadMasks(data, size, headerSize, layout)) return std::nullopt;
  } else if (compression != kBiRgb) {
    return std::nullopt;  // run-length and embedded JPEG/PNG are not supported
  }

  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    layout.paletteSize = (coloursUsed == 0 || coloursUsed > full) ? full : coloursUsed;
    const size_t paletteStart = kFileHeaderSize + headerSize;
    if (size - paletteStart < static_cast<size_t>(layout.paletteSize) * 4) return std::nullopt;
    layout.palette = data + paletteStart;
  }

  // Sizes fit easily in 64 bits: width <= 16384, 32 bits per pixel.
  layout.stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t lastRowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
  layout.pixelStart = pixelOffset;
  if (layout.pixelStart < kFileHeaderSize + headerSize || layout.pixelStart > size) return std::nullopt;
  // The last row's padding may be missing; its pixels may not.
  const size_t needed = layout.stride * static_cast<size_t>(height - 1) + lastRowBytes;
  if (size - layout.pixelStart < needed) return std::nullopt;
  return layout;
}

void DecodeRow(const uint8_t* row, const BmpLayout& b, uint8_t* out) {
  for (int x = 0; x < b.width; ++x, out += 4) {
    if (b.bitsPerPixel <= 8) {
      const int perByte = 8 / b.bitsPerPixel;
      const int shift = 8 - b.bitsPerPixel * (x % perByte + 1);
      const uint32_t index = (row[x / perByte] >> shift) & ((1u << b.bitsPerPixel) - 1);
      if (index < b.paletteSize) {
        const uint8_t* entry = b.palette + index * 4;
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
      } else {
        out[0] = out[1] = out[2] = 0;  // index past the palette: black
      }
      out[3] = 255;
    } else if (b.bitsPerPixel == 24) {
      const uint8_t* p = row + static_cast<size_t>(x) * 3;
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = 255;
    } else if (b.bitfields) {
      const uint32_t v = ReadLe32(row + static_cast<size_t>(x) * 4);
      out[0] = b.red.Of(v, 0);
      out[1] = b.green.Of(v, 0);
      out[2] = b.blue.Of(v, 0);
      out[3] = b.alpha.Of(v, 255);
    } else {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = p[3];
    }
  }
}

}  // namespace

std::optional<Image> DecodeBmp(const uint8_t* data, size_t size, size_t maxPixels) {
  if (!data) return std::nullopt;
  const std::optional<BmpLayout> layout = ReadLayout(data, size, maxPixels);
  if (!layout) return std::nullopt;
  const BmpLayout& b = *layout;
  Image image = MakeImage(b.width, b.height);
  for (int y = 0; y < b.height; ++y) {
    const int storedRow = b.topDown ? y : b.height - 1 - y;
    DecodeRow(data + b.pixelStart + b.stride * static_cast<size_t>(storedRow), b, image.PixelAt(0, y));
  }
  return image;
}

}  // namespace kelmar
