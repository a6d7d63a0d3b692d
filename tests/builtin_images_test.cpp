// The built-in images against their definition, written out here again from
// the pixel-set rules so that a slip in either copy shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>

#include "editor/builtin_images.h"
#include "editor/editor.h"
#include "platform/image.h"

using namespace kelmar;

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;
using Rgba = std::array<uint8_t, 4>;

// Channels are R, G, B, A. Every pixel outside a frame's shape must be fully transparent.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kLine{34, 32, 52, 255};
constexpr Rgba kCorner{69, 40, 60, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kYellow{251, 242, 54, 255};
constexpr Rgba kBlue{91, 110, 225, 255};

// Pixel sets hold (x, y) pairs inside one 16 by 16 frame. Left and Right take an inclusive row
// range.
PixelSet Top() { PixelSet s; for (int x = 0; x < 16; ++x) s.insert({x, 0}); return s; }
PixelSet Bottom() { PixelSet s; for (int x = 0; x < 16; ++x) s.insert({x, 15}); return s; }
PixelSet Left(int a, int b) { PixelSet s; for (int y = a; y <= b; ++y) s.insert({0, y}); return s; }
PixelSet Right(int a, int b) { PixelSet s; for (int y = a; y <= b; ++y) s.insert({15, y}); return s; }
// Falling runs from (0,0) to (15,15). Rising runs from (15,0) to (0,15).
PixelSet Falling() { PixelSet s; for (int k = 0; k < 16; ++k) s.insert({k, k}); return s; }
PixelSet Rising() { PixelSet s; for (int k = 0; k < 16; ++k) s.insert({15 - k, k}); return s; }
// Two columns per row over eight rows. For r = 0, k = 0 gives (0,0) and (1,0), and k = 7 gives
// (14,7) and (15,7).
PixelSet ShallowFalling(int r) {
  PixelSet s;
  for (int k = 0; k < 8; ++k) s.insert({{2 * k, r + k}, {2 * k + 1, r + k}});
  return s;
}
// Mirror of ShallowFalling: k = 0 gives (14,r) and (15,r), and k = 7 gives (0,r+7) and (1,r+7).
PixelSet ShallowRising(int r) {
  PixelSet s;
  for (int k = 0; k < 8; ++k) s.insert({{14 - 2 * k, r + k}, {15 - 2 * k, r + k}});
  return s;
}
// Pixels shared by several parts collapse to one, which the pixel counts rely on.
PixelSet Union(std::initializer_list<PixelSet> parts) {
  PixelSet s;
  for (const PixelSet& p : parts) s.insert(p.begin(), p.end());
  return s;
}

PixelSet Shape(int n) {
  switch (n) {
    // Border: 16 + 16 + 14 + 14 = 60 once the corners are shared.
    case 0: return Union({Top(), Bottom(), Left(0, 15), Right(0, 15)});
    // Left and bottom give 31. The diagonal adds 14, because (0,0) and (15,15) are already in,
    // making 45.
    case 1: return Union({Left(0, 15), Bottom(), Falling()});
    case 2: return Union({Left(0, 15), Top(), Rising()});
    case 3: return Union({Right(0, 15), Bottom(), Rising()});
    case 4: return Union({Right(0, 15), Top(), Falling()});
    // Left and bottom give 31. Right rows 7 to 15 add 8, making 39. The slope adds 14, since (0,0)
    // and (15,7) are shared, making 53.
    case 5: return Union({Left(0, 15), Bottom(), Right(7, 15), ShallowFalling(0)});
    // Left rows 8 to 15 and bottom give 23. The slope adds 13, since (0,8), (14,15) and (15,15)
    // are shared, making 36.
    case 6: return Union({Left(8, 15), Bottom(), ShallowFalling(8)});
    case 7: return Union({Right(0, 15), Bottom(), Left(7, 15), ShallowRising(0)});
    case 8: return Union({Right(8, 15), Bottom(), ShallowRising(8)});
    case 9: return Union({Left(0, 15), Top(), Right(0, 8), ShallowRising(8)});
    case 10: return Union({Left(0, 7), Top(), ShallowRising(0)});
    case 11: return Union({Right(0, 15), Top(), Left(0, 8), ShallowFalling(8)});
    case 12: return Union({Right(0, 7), Top(), ShallowFalling(0)});
  }
  return {};
}

// What frame n should hold: its shape and colour.
std::pair<PixelSet, Rgba> ExpectedFrame(int n) {
  // Frames 0 to 12 are white, 13 to 25 are the same shapes in yellow, 26 is a blue border, and 27
  // is empty.
  if (n < 13) return {Shape(n), kWhite};
  if (n < 26) return {Shape(n - 13), kYellow};
  if (n == 26) return {Shape(0), kBlue};
  return {{}, kClear};
}

Rgba At(const Image& image, int x, int y) {
  const uint8_t* p = image.PixelAt(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Pixel (x, y) of frame n, reached through the frame layout of the image.
Rgba FramePixel(const Image& image, int n, int x, int y) {
  // Goes through FrameOrigin, so a wrong layout shows here as well as in the layout test.
  int ox = 0, oy = 0;
  FrameOrigin(image, n, ox, oy);
  return At(image, ox + x, oy + y);
}

class BuiltinImages : public ::testing::Test {
 protected:
  void SetUp() override { LoadBuiltinImages(editor_); }
  Editor editor_;
};

// Corner pixels take kCorner even where they lie on a line. (15,15) lies on neither line and stays
// clear.
TEST_F(BuiltinImages, GridCellIsLinesAlongTopAndLeftWithThreeCorners) {
  const Image& grid = editor_.gridImage;
  ASSERT_EQ(grid.width, 16);
  ASSERT_EQ(grid.height, 16);
  EXPECT_EQ(grid.frameCount, 1);
  const PixelSet corners{{0, 0}, {15, 0}, {0, 15}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      Rgba want = kClear;
      if (corners.count({x, y}))
        want = kCorner;
      else if (x == 0 || y == 0)
        want = kLine;
      EXPECT_EQ(At(grid, x, y), want) << "grid pixel " << x << "," << y;
    }
  }
}

TEST_F(BuiltinImages, SheetIsCutIntoTwentyEightFramesFourAcross) {
  const Image& lines = editor_.linesImage;
  ASSERT_EQ(lines.width, 64);
  ASSERT_EQ(lines.height, 112);
  EXPECT_EQ(lines.frameWidth, 16);
  EXPECT_EQ(lines.frameHeight, 16);
  EXPECT_EQ(lines.frameCount, 28);
  int x = 0, y = 0;
  // Four 16-pixel frames per row: frame 27 is row 6, column 3, at (48,96), and frame 5 is row 1,
  // column 1, at (16,16). The height is 7 rows × 16 = 112.
  FrameOrigin(lines, 27, x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(48, 96));
  FrameOrigin(lines, 5, x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(16, 16));
}

TEST_F(BuiltinImages, EveryFramePixelMatchesItsShapeAndColour) {
  const Image& lines = editor_.linesImage;
  for (int n = 0; n < 28; ++n) {
    const auto [shape, colour] = ExpectedFrame(n);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(FramePixel(lines, n, x, y), shape.count({x, y}) ? colour : kClear)
            << "frame " << n << " pixel " << x << "," << y;
  }
}

TEST_F(BuiltinImages, ShapesHaveTheirPixelCounts) {
  // Counted on the decoded frames: a shared pixel must count once.
  const int expected[13] = {60, 45, 45, 45, 45, 53, 36, 53, 36, 53, 36, 53, 36};
  for (int n = 0; n < 13; ++n) {
    int lit = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) lit += FramePixel(editor_.linesImage, n, x, y)[3] != 0;
    EXPECT_EQ(lit, expected[n]) << "shape " << n;
  }
}

TEST_F(BuiltinImages, FrameFiveWalksTheShallowSlopeThenDownTheRightEdge) {
  const Image& lines = editor_.linesImage;
  for (const Pixel& p : {Pixel{0, 0}, {1, 0}, {2, 1}, {3, 1}, {14, 7}, {15, 7}, {15, 15}})
    EXPECT_EQ(FramePixel(lines, 5, p.first, p.second), kWhite) << p.first << "," << p.second;
  // The right edge of frame 5 starts at row 7, where the slope ends.
  for (int y = 0; y <= 6; ++y) EXPECT_EQ(FramePixel(lines, 5, 15, y), kClear) << "right edge row " << y;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(FramePixel(lines, 6, x, y)[3], 0) << "frame 6 above row 8";
}

TEST_F(BuiltinImages, YellowFramesRecolourTheWhiteOnes) {
  const Image& lines = editor_.linesImage;
  for (int n = 0; n < 13; ++n)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Any non-white pixel in a white frame must be clear in its yellow twin.
        const bool white = FramePixel(lines, n, x, y) == kWhite;
        EXPECT_EQ(FramePixel(lines, n + 13, x, y), white ? kYellow : kClear);
      }
}

TEST(BuiltinPngBytes, AreEightBitRgbaNotInterlaced) {
  // IHDR sits right after the signature: width, height, depth, colour type,
  // compression, filter, interlace.
  for (const uint8_t* png : {kGridPng, kLinesPng}) {
    // The 8-byte signature, the chunk length and the chunk type put width at 16 and height at 20.
    // Bit depth is at 24, colour type at 25 (6 is RGBA) and interlace at 28.
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    EXPECT_EQ(png[28], 0);
  }
}

}  // namespace
