/*
 * Writes BMP and TGA bytes field by field, little-endian, straight from a fields struct and
 * without checks, so tests get valid variants and inconsistent headers alike. BuildBmp assembles
 * the info header, masks and palette before the file header that needs their size, and
 * PackBmpIndices makes the pixel bytes a test puts in BmpFields::pixels.
 */
#include "tests/support/raw_image_files.h"

namespace kelmar {

namespace {

void PushLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PushLe32(std::vector<uint8_t>& out, uint32_t v) {
  PushLe16(out, v & 0xFFFF);
  PushLe16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> BuildBmp(const BmpFields& b) {
  std::vector<uint8_t> info;
  PushLe32(info, b.headerSize);
  PushLe32(info, static_cast<uint32_t>(b.width));
  PushLe32(info, static_cast<uint32_t>(b.height));
  PushLe16(info, b.planes);
  PushLe16(info, b.bits);
  PushLe32(info, b.compression);
  PushLe32(info, static_cast<uint32_t>(b.pixels.size()));
  PushLe32(info, 2835);
  PushLe32(info, 2835);
  PushLe32(info, b.coloursUsed);
  PushLe32(info, 0);
  for (uint32_t m : b.masks) PushLe32(info, m);
  // Pad known longer headers; absurd sizes are written as they are.
  if (b.headerSize > 40 && b.headerSize <= 124 && info.size() < b.headerSize) info.resize(b.headerSize, 0);
  // Each 0xRRGGBB entry, written as a little-endian word, lands as B, G, R, 0, the order BMP
  // palettes store.
  for (uint32_t c : b.palette) PushLe32(info, c);
  // A set pixelOffset changes only this field, and the pixels still follow the palette directly;
  // by default a 40-byte header with no palette gives 14 + 40 = 54.
  const uint32_t offset =
      b.pixelOffset >= 0 ? static_cast<uint32_t>(b.pixelOffset) : static_cast<uint32_t>(14 + info.size());
  std::vector<uint8_t> out = {'B', 'M'};
  PushLe32(out, static_cast<uint32_t>(14 + info.size() + b.pixels.size()));
  PushLe32(out, 0);
  PushLe32(out, offset);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), b.pixels.begin(), b.pixels.end());
  return out;
}

std::vector<uint8_t> PackBmpIndices(int width, int height, int bits, bool topDown,
                                    const std::function<uint32_t(int, int)>& index) {
  // Rows are padded to whole 32-bit words: width 5 at 4 bits is 20 bits, and (20 + 31) / 32 * 4 =
  // 4 bytes.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> out;
  for (int i = 0; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
      const int bit = x * bits;
      // Samples go MSB first: at 4 bits, x 0 shifts by 4 into the high nibble and x 1 by 0; the
      // shift stays non-negative only for bits of 1, 2, 4 or 8.
      row[bit / 8] |= static_cast<uint8_t>(index(x, y) << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> BuildTga(const TgaFields& t) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(t.idLength), static_cast<uint8_t>(t.colourMapType),
                              static_cast<uint8_t>(t.type), 0, 0, 0, 0, 0};
  PushLe16(out, 0);
  PushLe16(out, 0);
  PushLe16(out, static_cast<uint32_t>(t.width));
  PushLe16(out, static_cast<uint32_t>(t.height));
  out.push_back(static_cast<uint8_t>(t.bits));
  out.push_back(static_cast<uint8_t>(t.descriptor));
  // The filler 0xA0, 0xA1, ... gives the ID field known content, and body follows it unchanged.
  for (int i = 0; i < t.idLength; ++i) out.push_back(static_cast<uint8_t>(0xA0 + i));
  out.insert(out.end(), t.body.begin(), t.body.end());
  return out;
}

}  // namespace kelmar
