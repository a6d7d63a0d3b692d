// Build-time generator of the desktop icon: a 48 x 48 corner of a map drawn
// with the editor's own grid cell and outline shapes (three walls, one of
// them flagged, a floor and a thing facing right), written as a PNG file of
// the size asked for. The drawing is pixel art, so it is only ever resized by
// whole factors (repeated pixels up, averaged blocks down) and centred on a
// transparent square of the size asked for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "editor/assets/builtin_shapes.h"
#include "platform/encode.h"

using namespace kelmar;

namespace {

constexpr int kCell = 16;
constexpr int kCells = 3;

void FillCell(Image& image, int cx, int cy, uint32_t rgba) {
  for (int y = 1; y < kCell - 1; ++y)
    for (int x = 1; x < kCell - 1; ++x) PutPixel(image, cx * kCell + x, cy * kCell + y, rgba);
}

void OutlineCell(Image& image, int cx, int cy, int shape, uint32_t rgba) {
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x)
      if (ShapeHasPixel(shape, x, y)) PutPixel(image, cx * kCell + x, cy * kCell + y, rgba);
}

Image MakeIcon() {
  constexpr uint32_t kBackground = 0x0B0A12FF;
  constexpr uint32_t kBrick = 0x8F563BFF;
  constexpr uint32_t kFloor = 0x4B692FFF;
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  constexpr uint32_t kYellow = 0xFBF236FF;
  constexpr uint32_t kBlue = 0x5B6EE1FF;
  constexpr uint32_t kThing = 0xD9A066FF;

  Image icon = MakeImage(kCells * kCell, kCells * kCell);
  const Image grid = MakeGridCell();
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      const uint8_t* g = grid.PixelAt(x % kCell, y % kCell);
      PutPixel(icon, x, y, g[3] ? (uint32_t{g[0]} << 24 | uint32_t{g[1]} << 16 | uint32_t{g[2]} << 8 | 0xFF) : kBackground);
    }
  // Walls along the left and bottom, the corner one flagged.
  for (const auto& [cx, cy, shape, colour] :
       std::vector<std::tuple<int, int, int, uint32_t>>{{0, 1, 0, kWhite}, {0, 2, 3, kYellow}, {1, 2, 0, kWhite}}) {
    FillCell(icon, cx, cy, kBrick);
    OutlineCell(icon, cx, cy, shape, colour);
  }
  FillCell(icon, 1, 1, kFloor);
  // A thing with its blue square and a facing line to the right.
  FillCell(icon, 2, 0, kThing);
  OutlineCell(icon, 2, 0, 0, kBlue);
  for (int x = 8; x < 16; ++x) PutPixel(icon, 2 * kCell + x, 7, kYellow);
  return icon;
}

// The 48-pixel drawing at `size` pixels: the largest whole enlargement, or
// the smallest whole reduction, that fits, centred.
Image IconAtSize(const Image& icon, int size) {
  const int side = icon.width;
  int up = 1, down = 1;
  if (size >= side) {
    up = size / side;
  } else {
    while (side / down > size || side % down != 0) ++down;
  }
  const int drawn = side * up / down;
  const int margin = (size - drawn) / 2;
  Image out = MakeImage(size, size);  // transparent
  for (int y = 0; y < drawn; ++y)
    for (int x = 0; x < drawn; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < down; ++sy)
        for (int sx = 0; sx < down; ++sx) {
          const uint8_t* p = icon.PixelAt((x * down) / up + sx, (y * down) / up + sy);
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      const uint32_t n = static_cast<uint32_t>(down * down);
      uint32_t rgba = 0;
      for (int c = 0; c < 4; ++c) rgba = rgba << 8 | (sum[c] + n / 2) / n;
      PutPixel(out, margin + x, margin + y, rgba);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[2]) : 0;
  if (argc != 3 || size < 1 || size > 1024) {
    std::fprintf(stderr, "usage: %s OUTPUT.png SIZE (1 to 1024)\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> png = EncodePng(IconAtSize(MakeIcon(), size));
  const std::string tmp = std::string(argv[1]) + ".tmp";
  std::FILE* out = std::fopen(tmp.c_str(), "wb");
  const bool ok = !png.empty() && out && std::fwrite(png.data(), 1, png.size(), out) == png.size();
  if ((out && std::fclose(out) != 0) || !ok || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "make_app_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
