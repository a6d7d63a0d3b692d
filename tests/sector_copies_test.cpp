// Sector drawing against the plain definition: every quarter-size copy of
// the texture drawn in full, row by row, column by column. Whatever the
// sector, texture and view, the pixels and the drawing state afterwards must
// be the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "map/entities.h"
#include "platform/canvas.h"
#include "platform/editor_constants.h"
#include "platform/image.h"

using namespace kelmar;

namespace {

constexpr int W = Canvas::kWidth;
constexpr int H = Canvas::kHeight;

enum class Kind { kOpaque, kHoled, kTranslucent, kOneCornerTexel };

// Random colours so a wrongly sampled texel shows; alpha by kind. A holed
// texture has clear texels, a translucent one alpha 128, and the last
// texel of the other kind is 254, the one texel a scan could miss.
Image Texture(int w, int h, Kind kind, uint32_t seed) {
  std::mt19937 rng(seed);
  Image image = MakeImage(w, h);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t(rng());
    image.rgba[i + 3] = kind == Kind::kHoled && rng() % 3 == 0 ? 0 : kind == Kind::kTranslucent ? 128 : 255;
  }
  if (kind == Kind::kOneCornerTexel) image.rgba.back() = 254;
  return image;
}

// A sheet of 2 x 2 frames: frame 0 of `kind`, the other three clear.
Image Sheet(int fw, int fh, Kind kind, uint32_t seed) {
  Image frame0 = Texture(fw, fh, kind, seed);
  Image sheet = MakeImage(2 * fw, 2 * fh);
  for (int y = 0; y < fh; ++y) std::memcpy(sheet.PixelAt(0, y), frame0.PixelAt(0, y), size_t(fw) * 4);
  EXPECT_TRUE(CutFrames(sheet, fw, fh, 4));
  return sheet;
}

// The indices whose copies could reach the window: far more than needed, as
// float positions round by up to 256 pixels below 2^33.
void PlainRange(int64_t start, int64_t lastIndex, double origin, double copySize, int window, int64_t& lo,
                int64_t& hi) {
  const double left = -origin - double(start);
  const double l = std::floor((left - copySize) / kCellSize) - 40, h = std::ceil((left + window) / kCellSize) + 40;
  lo = int64_t(std::clamp(l, 0.0, double(lastIndex) + 1));
  hi = int64_t(std::clamp(h, -1.0, double(lastIndex)));
}

// The definition: the same drawing state as Render sets, and every copy drawn whole.
void PlainRender(const TSector& s, Canvas& canvas, const LayerStyle& style) {
  const int64_t w = std::llabs(int64_t{s.x1} - s.x), h = std::llabs(int64_t{s.y1} - s.y);
  canvas.SetColor(s.lightLevel, s.lightLevel, s.lightLevel);
  const bool shown = style.visible;
  canvas.SetAlpha(shown ? style.alpha : 0.0f);
  canvas.SetScale(0.25f, 0.25f);
  if (shown && s.texture) {
    int64_t r0, r1, c0, c1;
    PlainRange(s.y, (h - 1) / kCellSize, canvas.OriginY(), FrameHeight(*s.texture) / 4.0, H, r0, r1);
    PlainRange(s.x, (w - 1) / kCellSize, canvas.OriginX(), FrameWidth(*s.texture) / 4.0, W, c0, c1);
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c)
        canvas.DrawImage(*s.texture, 0, float(s.x + kCellSize * c), float(s.y + kCellSize * r));
  }
  canvas.SetScale(1, 1);
}

struct View {
  float originX = 0, originY = 0;
  bool blend = true;
  LayerStyle style;
};

constexpr LayerStyle kShown{};
constexpr LayerStyle kHidden{.visible = false};

// Both canvases start from the same picture and drawing state: a few
// rectangles, so pixels left alone show.
void Prepare(Canvas& canvas, const View& view, uint32_t seed) {
  std::mt19937 rng(seed);
  canvas.SetBlend(false);
  canvas.SetAlpha(1);
  for (int i = 0; i < 6; ++i) {
    canvas.SetColor(int(rng() % 256), int(rng() % 256), int(rng() % 256));
    canvas.FillRect(float(rng() % W) - 100, float(rng() % H) - 100, float(rng() % 500), float(rng() % 400));
  }
  canvas.SetColor(17, 34, 51);
  canvas.SetAlpha(0.4f);
  canvas.SetScale(3, 2);
  canvas.SetOrigin(view.originX, view.originY);
  canvas.SetBlend(view.blend);
}

::testing::AssertionResult SameDrawing(const TSector& s, const View& view, uint32_t seed) {
  Canvas drawn, plain;
  Prepare(drawn, view, seed);
  Prepare(plain, view, seed);
  s.Render(drawn, view.style);
  PlainRender(s, plain, view.style);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (drawn.RgbAt(x, y) != plain.RgbAt(x, y)) {
        char text[80];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is %06x, every copy drawn gives %06x", x, y,
                      drawn.RgbAt(x, y), plain.RgbAt(x, y));
        return ::testing::AssertionFailure() << text;
      }
  if (std::memcmp(drawn.Pixels(), plain.Pixels(), size_t(W) * H * 4) != 0)
    return ::testing::AssertionFailure() << "an alpha byte differs";
  auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  if (drawn.ColorR() != plain.ColorR() || drawn.ColorG() != plain.ColorG() || drawn.ColorB() != plain.ColorB() ||
      drawn.Alpha() != plain.Alpha() || drawn.ScaleX() != plain.ScaleX() || drawn.ScaleY() != plain.ScaleY() ||
      !same(drawn.OriginX(), plain.OriginX()) || !same(drawn.OriginY(), plain.OriginY()) ||
      drawn.Blend() != plain.Blend())
    return ::testing::AssertionFailure() << "the drawing state differs afterwards";
  return ::testing::AssertionSuccess();
}

TSector Sector(const Image* texture, int x, int y, int x1, int y1, int sectorClass = 0, uint8_t light = 255) {
  TSector s;
  s.sectorClass = sectorClass;
  s.x = x, s.y = y, s.x1 = x1, s.y1 = y1;
  s.texture = texture;
  s.lightLevel = light;
  return s;
}

constexpr int kMax = 2147483647;
constexpr int kMin = -2147483647 - 1;

TEST(SectorCopies, NamedCasesMatchEveryCopyDrawn) {
  const Image big = Texture(2048, 2048, Kind::kOpaque, 1);
  const Image pitch = Texture(64, 64, Kind::kOpaque, 2);
  const Image narrow = Texture(8, 8, Kind::kOpaque, 3);
  const Image texel = Texture(1, 1, Kind::kOpaque, 4);
  const Image odd = Texture(67, 93, Kind::kOpaque, 5);
  const Image wide = Texture(2048, 16, Kind::kOpaque, 6);
  const Image tall = Texture(5, 1021, Kind::kOpaque, 7);
  const Image mid = Texture(512, 384, Kind::kOpaque, 8);
  const Image holed = Texture(256, 256, Kind::kHoled, 9);
  const Image translucent = Texture(200, 120, Kind::kTranslucent, 10);
  const Image corner = Texture(300, 260, Kind::kOneCornerTexel, 11);
  const Image opaqueSheet = Sheet(160, 96, Kind::kOpaque, 12);
  const Image holedSheet = Sheet(160, 96, Kind::kHoled, 13);
  const Image pixel = Texture(4, 4, Kind::kTranslucent, 14);
  struct Case {
    const char* what;
    TSector sector;
    View view;
  };
  const Case cases[] = {
      {"100,000 wide, 2048 x 2048", Sector(&big, 0, 0, 100000, 100000), {}},
      {"100,000 wide, 2048 x 2048, fractional origin", Sector(&big, -300, -200, 100000, 100000), {-0.5f, -0.25f}},
      {"copies exactly the pitch", Sector(&pitch, 3, 5, 5000, 5000), {0.5f, 0.5f}},
      {"copies narrower than the pitch", Sector(&narrow, -40, -40, 2000, 900), {0.75f, 0.25f}},
      {"copies a quarter pixel wide", Sector(&texel, 0, 0, 900, 900), {0.3f, 0.6f}},
      {"odd sizes, fractional origin", Sector(&odd, 10, 20, 1500, 1200), {0.3f, 0.7f}},
      {"wide and flat", Sector(&wide, -500, 0, 3000, 700), {1.5f, 0}},
      {"thin and tall", Sector(&tall, 0, -300, 800, 2000), {0, -0.375f}},
      {"last row and column in view", Sector(&mid, 100, 80, 500, 420), {-0.5f, 0.5f}},
      {"last row and column at the window's far edge", Sector(&mid, 200, 100, 668, 560), {}},
      {"width and height 0: one copy", Sector(&mid, 50, 60, 50, 60), {}},
      {"width 0, tall", Sector(&big, 50, -1000, 50, 100000), {}},
      {"inverted corners", Sector(&odd, 900, 700, -400, -300), {200.5f, 150.25f}},
      {"near 2^31", Sector(&mid, kMax - 5000, kMax - 3000, kMax, kMax), {-float(kMax - 4000), -float(kMax - 2500)}},
      // Rows 0 to 6 all round to 2147480704, the window's top row; row 0
      // lies 39 pixels above it, further than one row.
      {"translucent rows rounded onto the window's edge", Sector(&pixel, 0, 2147480665, 16, 2147481665),
       {0, -2147480704.0f}},
      {"near -2^31", Sector(&odd, kMin, kMin, kMin + 4000, kMin + 4000), {-float(kMin) - 0.5f, -float(kMin)}},
      {"the whole int range, far end", Sector(&mid, kMax, kMax, kMin, kMin), {-6442450000.0f, -6442450000.0f}},
      {"the whole int range, first copies", Sector(&mid, kMin, kMin, kMax, kMax), {float(2147483648.0), 2147483648.0f}},
      {"the whole int range, middle", Sector(&odd, kMin, kMin, kMax, kMax), {-100.25f, -40.5f}},
      {"dim light", Sector(&odd, 0, 0, 2000, 2000, 0, 77), {}},
      {"blend off", Sector(&mid, 0, 0, 2000, 2000), {-3, -7, false}},
      {"ceiling shown", Sector(&mid, 0, 0, 2000, 2000, 1), {0, 0, true, kShown}},
      {"hidden: floor with the floors hidden", Sector(&mid, 0, 0, 2000, 2000, 0), {0, 0, true, kHidden}},
      {"hidden, blend off", Sector(&mid, 0, 0, 2000, 2000), {0, 0, false, kHidden}},
      {"class 2 shown", Sector(&mid, 0, 0, 2000, 2000, 2), {}},
      {"no texture", Sector(nullptr, 0, 0, 2000, 2000), {}},
      {"holed texture", Sector(&holed, -10, -10, 1500, 1000), {0.5f, 0}},
      {"translucent texture", Sector(&translucent, 0, 0, 1500, 1000), {0, 0.5f}},
      {"one texel of 254 in the far corner", Sector(&corner, -20, -20, 1000, 800), {}},
      {"frame 0 of a sheet, opaque, other frames clear", Sector(&opaqueSheet, 5, 5, 1200, 900), {0.25f, 0.75f}},
      {"frame 0 of a sheet, holed", Sector(&holedSheet, 5, 5, 1200, 900), {}},
      {"origin not finite", Sector(&mid, 0, 0, 2000, 2000), {INFINITY, NAN}},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameDrawing(c.sector, c.view, 99)) << c.what;
}

// A few hundred random sectors, textures and views. Big textures go with
// sectors narrow on one axis, to keep the plain drawing affordable.
TEST(SectorCopies, RandomSectorsMatchEveryCopyDrawn) {
  std::mt19937 rng(20261212);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto side = [&] { return std::clamp(int(std::exp2(std::uniform_real_distribution<double>(0, 11)(rng))), 1, 2048); };
  const Kind kinds[] = {Kind::kOpaque, Kind::kOpaque, Kind::kOpaque, Kind::kHoled, Kind::kTranslucent,
                        Kind::kOneCornerTexel};
  std::vector<std::unique_ptr<Image>> textures;
  for (int i = 0; i < 40; ++i) {
    const int w = side(), h = side();
    const Kind kind = kinds[pick(6)];
    textures.push_back(std::make_unique<Image>(pick(5) == 0 && w <= 1024 && h <= 1024
                                                   ? Sheet(w, h, kind, uint32_t(i))
                                                   : Texture(w, h, kind, uint32_t(i))));
  }
  for (int step = 0; step < 300; ++step) {
    const Image* texture = textures[size_t(pick(int(textures.size())))].get();
    const int64_t layers = int64_t(FrameWidth(*texture) / 64 + 1) * (FrameHeight(*texture) / 64 + 1);
    // Where the sector lies: near 0, near either end of the int range, or across it.
    const int64_t bases[] = {0, kMax - 3000, kMin, int64_t(pick(2000)) - 1000};
    const int64_t bx = bases[pick(4)], by = bases[pick(4)];
    auto extent = [&](bool small) {
      const int64_t extents[] = {0, 1, 15, 16, 17, pick(300), pick(3000), small ? pick(400) : 100000};
      return extents[pick(8)];
    };
    const bool smallX = layers > 64 && pick(2) == 0;
    int64_t x = bx + pick(200), y = by + pick(200);
    int64_t x1 = x + extent(smallX), y1 = y + extent(layers > 64 && !smallX);
    x = std::clamp<int64_t>(x, kMin, kMax), y = std::clamp<int64_t>(y, kMin, kMax);
    x1 = std::clamp<int64_t>(x1, kMin, kMax), y1 = std::clamp<int64_t>(y1, kMin, kMax);
    if (pick(4) == 0) std::swap(x, x1);
    if (pick(4) == 0) std::swap(y, y1);
    TSector s = Sector(texture, int(x), int(y), int(x1), int(y1), pick(8) == 0 ? 1 : 0, uint8_t(pick(3) ? 255 : pick(256)));
    if (pick(10) == 0) s.sectorClass = 2;

    // A view on the sector's corner or somewhere across it; the origin is a
    // float, so far from 0 it rounds like the editor's camera does.
    View view;
    const double lx = double(std::min(x, x1)) + (pick(2) ? pick(600) - 300 : pick(int(std::min<int64_t>(std::llabs(x1 - x), 1 << 30)) + 1));
    const double ly = double(std::min(y, y1)) + (pick(2) ? pick(500) - 250 : pick(int(std::min<int64_t>(std::llabs(y1 - y), 1 << 30)) + 1));
    const double fractions[] = {0, 0.5, 0.25, std::uniform_real_distribution<double>(0, 1)(rng)};
    view.originX = float(-lx + fractions[pick(4)]);
    view.originY = float(-ly + fractions[pick(4)]);
    view.blend = pick(4) != 0;
    view.style = pick(10) == 0 ? kHidden : kShown;

    ASSERT_TRUE(SameDrawing(s, view, uint32_t(step)))
        << "step " << step << ": texture " << FrameWidth(*texture) << " x " << FrameHeight(*texture) << ", sector ("
        << s.x << ", " << s.y << ", " << s.x1 << ", " << s.y1 << "), origin (" << view.originX << ", "
        << view.originY << ")";
  }
}

// Which textures count as opaque, and when a kept answer is worked out again.
TEST(SectorCopies, OpacityIsOfFrameZeroAndFollowsChanges) {
  struct Case {
    const char* what;
    Image image;
    bool opaque;
  };
  Image shortData = Texture(4, 4, Kind::kOpaque, 1);
  shortData.rgba.resize(20);
  Image framesTooWide = Texture(4, 4, Kind::kOpaque, 1);
  framesTooWide.frameWidth = 8;
  const Case cases[] = {
      {"every texel 255", Texture(33, 17, Kind::kOpaque, 1), true},
      {"one texel 254, the last", Texture(33, 17, Kind::kOneCornerTexel, 1), false},
      {"clear texels", Texture(33, 17, Kind::kHoled, 1), false},
      {"frame 0 opaque, the rest clear", Sheet(10, 6, Kind::kOpaque, 1), true},
      {"frame 0 holed", Sheet(10, 6, Kind::kHoled, 1), false},
      {"empty", Image{}, false},
      {"shorter data than its size", shortData, false},
      {"frames wider than the image", framesTooWide, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameZeroOpaque(c.image), c.opaque) << c.what;
    EXPECT_EQ(FrameZeroOpaque(c.image), c.opaque) << c.what << ", asked again";
  }

  Image image = Texture(40, 40, Kind::kOpaque, 2);
  ASSERT_TRUE(FrameZeroOpaque(image));
  image.PixelAt(39, 39)[3] = 200;
  EXPECT_FALSE(FrameZeroOpaque(image)) << "a texel written through PixelAt";
  image = Texture(40, 40, Kind::kOpaque, 2);
  EXPECT_TRUE(FrameZeroOpaque(image)) << "a new picture assigned";
  image.rgba[4 * 30 + 3] = 0;
  ASSERT_TRUE(CutFrames(image, 20, 20, 4));
  EXPECT_TRUE(FrameZeroOpaque(image)) << "cut, the clear texel outside frame 0";
  ASSERT_TRUE(CutFrames(image, 40, 20, 2));
  EXPECT_FALSE(FrameZeroOpaque(image)) << "cut again, the clear texel inside frame 0";
  Image copy = image;
  EXPECT_FALSE(FrameZeroOpaque(copy)) << "a copy";
}

}  // namespace
