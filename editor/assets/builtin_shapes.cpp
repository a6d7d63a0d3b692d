#include "editor/assets/builtin_shapes.h"

#include <cstdint>

namespace kelmar {

namespace {

constexpr int kSide = 16;
constexpr int kNone = -1;

// One outline shape as a union of edges, diagonals and shallow slopes.
// Edge ranges are inclusive rows; kNone leaves the part out.
struct ShapeParts {
  bool top;
  bool bottom;
  int leftFrom, leftTo;
  int rightFrom, rightTo;
  bool falling;       // (k, k)
  bool rising;        // (15 - k, k)
  int shallowFallRow; // (2k, r + k), (2k + 1, r + k)
  int shallowRiseRow; // (14 - 2k, r + k), (15 - 2k, r + k)
};

constexpr ShapeParts kShapes[13] = {
    // top    bottom  left          right         fall   rise   shallow fall/rise
    {true, true, 0, 15, 0, 15, false, false, kNone, kNone},           // 0 square
    {false, true, 0, 15, kNone, kNone, true, false, kNone, kNone},    // 1
    {true, false, 0, 15, kNone, kNone, false, true, kNone, kNone},    // 2
    {false, true, kNone, kNone, 0, 15, false, true, kNone, kNone},    // 3
    {true, false, kNone, kNone, 0, 15, true, false, kNone, kNone},    // 4
    {false, true, 0, 15, 7, 15, false, false, 0, kNone},              // 5
    {false, true, 8, 15, kNone, kNone, false, false, 8, kNone},       // 6
    {false, true, 7, 15, 0, 15, false, false, kNone, 0},              // 7
    {false, true, kNone, kNone, 8, 15, false, false, kNone, 8},       // 8
    {true, false, 0, 15, 0, 8, false, false, kNone, 8},               // 9
    {true, false, 0, 7, kNone, kNone, false, false, kNone, 0},        // 10
    {true, false, 0, 8, 0, 15, false, false, 8, kNone},               // 11
    {true, false, kNone, kNone, 0, 7, false, false, 0, kNone},        // 12
};

bool InRows(int y, int from, int to) { return from != kNone && y >= from && y <= to; }

// Row r + k of a shallow slope holds two pixels; `pair` is which pair column x falls in.
bool OnShallow(int row, int y, int pair) { return row != kNone && y - row >= 0 && y - row <= 7 && pair == y - row; }

constexpr uint32_t kGridLine = 0x222034FF;
constexpr uint32_t kGridCorner = 0x45283CFF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFBF236FF;
constexpr uint32_t kBlue = 0x5B6EE1FF;

void DrawShape(Image& sheet, int frame, int shape, uint32_t rgba) {
  const int ox = kSide * (frame % 4);
  const int oy = kSide * (frame / 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (ShapeHasPixel(shape, x, y)) PutPixel(sheet, ox + x, oy + y, rgba);
}

}  // namespace

void PutPixel(Image& image, int x, int y, uint32_t rgba) {
  uint8_t* p = image.PixelAt(x, y);
  p[0] = static_cast<uint8_t>(rgba >> 24);
  p[1] = static_cast<uint8_t>(rgba >> 16);
  p[2] = static_cast<uint8_t>(rgba >> 8);
  p[3] = static_cast<uint8_t>(rgba);
}

bool ShapeHasPixel(int shape, int x, int y) {
  if (shape < 0 || shape > 12 || x < 0 || x >= kSide || y < 0 || y >= kSide) return false;
  const ShapeParts& s = kShapes[shape];
  return (s.top && y == 0) || (s.bottom && y == 15) ||
         (x == 0 && InRows(y, s.leftFrom, s.leftTo)) || (x == 15 && InRows(y, s.rightFrom, s.rightTo)) ||
         (s.falling && x == y) || (s.rising && x == 15 - y) ||
         OnShallow(s.shallowFallRow, y, x / 2) || OnShallow(s.shallowRiseRow, y, (15 - x) / 2);
}

Image MakeGridCell() {
  Image cell = MakeImage(kSide, kSide);
  for (int i = 1; i < 15; ++i) {
    PutPixel(cell, i, 0, kGridLine);
    PutPixel(cell, 0, i, kGridLine);
  }
  PutPixel(cell, 0, 0, kGridCorner);
  PutPixel(cell, 15, 0, kGridCorner);
  PutPixel(cell, 0, 15, kGridCorner);
  return cell;
}

Image MakeOutlineSheet() {
  Image sheet = MakeImage(4 * kSide, 7 * kSide);
  for (int shape = 0; shape < 13; ++shape) {
    DrawShape(sheet, shape, shape, kWhite);
    DrawShape(sheet, shape + kYellowFrameOffset, shape, kYellow);
  }
  DrawShape(sheet, kFrameBlueSquare, 0, kBlue);
  // Frame 27 stays transparent.
  return sheet;
}

}  // namespace kelmar
