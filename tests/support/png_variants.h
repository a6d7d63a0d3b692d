// Test-only PNG writer for the variants the editor's encoder never makes:
// palette, grey, grey+alpha, RGB, low and 16-bit depths, tRNS, interlacing.
#pragma once
#include <cstdint>
#include <vector>

namespace kelmar {

struct PngVariant {
  int width = 0;
  int height = 0;
  int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  // Rows exactly as stored: packed samples, 16-bit samples big-endian.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> paletteRgb;  // 3 bytes per entry
  // tRNS: one alpha per palette entry, or the transparent sample value(s):
  // one for grey, three (R, G, B) for RGB.
  std::vector<uint16_t> transparency;
};

std::vector<uint8_t> WritePngVariant(const PngVariant& variant);

}  // namespace kelmar
