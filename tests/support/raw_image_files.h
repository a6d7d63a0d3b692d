// Test-only builders of BMP and TGA bytes field by field, so that tests and
// fuzz seeds can make variants (palettes, bit masks, odd origins) and broken
// headers that no encoder writes.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace kelmar {

struct BmpFields {
  int32_t width = 5;
  int32_t height = 3;  // negative: rows stored top-down
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint32_t> masks;    // R, G, B[, A]: inside a longer header, else right after it
  std::vector<uint8_t> pixels;
  int64_t pixelOffset = -1;  // -1: right after the palette
};

std::vector<uint8_t> BuildBmp(const BmpFields& fields);

// Stored rows of palette indices, MSB first, each padded to 4 bytes.
std::vector<uint8_t> PackBmpIndices(int width, int height, int bits, bool topDown,
                                    const std::function<uint32_t(int x, int y)>& index);

struct TgaFields {
  int idLength = 0;
  int colourMapType = 0;
  int type = 2;  // 2 raw, 10 run-length
  int width = 5;
  int height = 3;
  int bits = 24;
  int descriptor = 0x20;  // top-left origin
  std::vector<uint8_t> body;
};

std::vector<uint8_t> BuildTga(const TgaFields& fields);

}  // namespace kelmar
