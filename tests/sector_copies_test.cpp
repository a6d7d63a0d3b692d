// Sector drawing against the plain definition: every quarter-size copy of
// the texture drawn in full, row by row, column by column. Whatever the
// sector, texture and view, the pixels and the drawing state afterwards must
// be the same bytes. Piles of sectors drawn by the map painter are held to
// drawing every sector in list order the same way.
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
#include "map/map_content.h"
#include "platform/canvas.h"
#include "platform/editor_constants.h"
#include "platform/image.h"
#include "view/map_painter.h"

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
  View(float x = 0, float y = 0, bool blendOn = true, LayerStyle layer = {})
      : originX(x), originY(y), blend(blendOn), style(layer) {}
  float originX, originY;
  bool blend;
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

// Whether two canvases hold the same bytes and drawing state.
::testing::AssertionResult SamePicture(const Canvas& drawn, const Canvas& plain) {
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

::testing::AssertionResult SameDrawing(const TSector& s, const View& view, uint32_t seed) {
  Canvas drawn, plain;
  Prepare(drawn, view, seed);
  Prepare(plain, view, seed);
  s.Render(drawn, view.style);
  PlainRender(s, plain, view.style);
  return SamePicture(drawn, plain);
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

// A pile of sectors at small offsets, the way a hostile map stacks them:
// sector i's corner lies ((i % 7) * step, (i % 5) * step) up and left of
// the pile's corner, each `size` wide and tall.
struct Pile {
  const char* what = "";
  std::vector<const Image*> looks;  // sector i takes looks[i % looks.size()]
  int count = 35;
  int step = 16;
  int size = 300;
  float originX = 0, originY = 0;
  int ceilingEvery = 0;  // every n-th sector a ceiling; 0: floors only
  int coverAt = -1;      // this sector spans the window with `cover` instead
  const Image* cover = nullptr;
  LayerStyle floors{}, ceilings{};
  bool blend = true;
  int cornerX = 120, cornerY = 90;
};

// The map painter, which leaves out sectors that newer opaque ones hide,
// against drawing every sector in list order, floors then ceilings: the
// same pixels and the same drawing state afterwards.
::testing::AssertionResult PileDrawsAsEverySectorInOrder(const Pile& pile, uint32_t seed) {
  MapContent map;
  for (int i = 0; i < pile.count; ++i) {
    const int x = pile.cornerX - i % 7 * pile.step, y = pile.cornerY - i % 5 * pile.step;
    TSector s = Sector(pile.looks[size_t(i) % pile.looks.size()], x, y, x + pile.size, y + pile.size,
                       pile.ceilingEvery > 0 && i % pile.ceilingEvery == 0 ? 1 : 0, uint8_t(255 - i % 3 * 60));
    if (i == pile.coverAt) s = Sector(pile.cover, -1000, -1000, 1800, 1600, s.sectorClass);
    map.sectors.Append(s);
  }
  View view;
  view.originX = pile.originX, view.originY = pile.originY, view.blend = pile.blend;
  Canvas drawn, plain;
  Prepare(drawn, view, seed);
  Prepare(plain, view, seed);
  MapPainter painter;
  const Image noLines;
  LayerStyles styles;
  styles.floors = pile.floors, styles.ceilings = pile.ceilings;
  painter.Draw(map, styles, noLines, drawn);
  for (int cls : {0, 1})
    map.sectors.ForEach([&](const TSector& s) {
      if (s.sectorClass == cls) PlainRender(s, plain, cls == 0 ? pile.floors : pile.ceilings);
    });
  return SamePicture(drawn, plain);
}

TEST(SectorCopies, OffsetPilesDrawAsEverySectorInOrder) {
  const Image opaque = Texture(256, 256, Kind::kOpaque, 21);     // copies 64 x 64
  const Image pitch = Texture(64, 64, Kind::kOpaque, 22);        // copies exactly the pitch
  const Image odd = Texture(67, 93, Kind::kOpaque, 23);          // copies 16.75 x 23.25
  const Image narrow = Texture(60, 200, Kind::kOpaque, 24);      // copies 15 wide: gaps between
  const Image holed = Texture(128, 128, Kind::kHoled, 25);
  const Image translucent = Texture(96, 80, Kind::kTranslucent, 26);
  const Image corner = Texture(100, 72, Kind::kOneCornerTexel, 27);
  const Image sheet = Sheet(160, 96, Kind::kOpaque, 28);
  // Copies 128 x 112: up to 8 x 7 on a pixel, so these draw as held grids.
  const Image deepTranslucent = Texture(512, 448, Kind::kTranslucent, 29);
  const Image deepHoled = Texture(512, 448, Kind::kHoled, 30);
  // One copy each, 864 x 640, over the whole window from any offset: a pile
  // of these deep enough that the newest are asked whether they settle it.
  // Alpha 200: at 128 a texel can keep two fixed points (s and s + 1), and a
  // pile at one place would never settle.
  Image windowWide = Texture(3456, 2560, Kind::kTranslucent, 31);
  for (size_t i = 3; i < windowWide.rgba.size(); i += 4) windowWide.rgba[i] = 200;
  const LayerStyle dimmed{.alpha = 0.3f};
  const Pile piles[] = {
      {"opaque, offsets of the pitch, corner in view", {&opaque}, 70},
      {"opaque, odd copy sizes, offsets of 5", {&odd}, 40, 5, 250, -7, -3},
      {"copies of exactly the pitch, offsets of 1, far edges in view", {&pitch}, 40, 1, 200},
      {"opaque, offsets of 13, far edges in view", {&opaque, &odd}, 40, 13, 180, 3, 2},
      {"opaque, fractional origin", {&opaque, &odd}, 40, 16, 300, 0.5f, -0.25f},
      {"copies narrower than the pitch", {&narrow, &opaque}, 40, 16, 300},
      {"holed and translucent among opaque", {&opaque, &holed, &odd, &translucent}, 40, 16, 300},
      {"one texel of 254 among opaque", {&corner, &opaque, &pitch}, 40, 3, 250},
      {"frame 0 of an opaque sheet", {&sheet, &odd}, 40, 7, 300, -1, 0},
      {"floors and ceilings mixed", {&opaque, &odd, &holed}, 45, 16, 300, 0, 0, 3},
      {"floors dimmed, ceilings over them", {&opaque, &odd}, 40, 16, 300, 0, 0, 2, -1, nullptr, dimmed},
      {"ceilings hidden", {&opaque, &odd}, 40, 16, 300, 0, 0, 2, -1, nullptr, {}, {.visible = false}},
      {"the newest spans the window", {&holed, &translucent}, 30, 16, 300, 0, 0, 0, 29, &opaque},
      {"the oldest spans the window", {&opaque, &translucent}, 30, 16, 300, 0, 0, 0, 0, &opaque},
      {"one in the middle spans the window, blend off", {&odd, &holed}, 30, 9, 300, 0, 0, 0, 15, &pitch, {}, {},
       false},
      {"a ceiling spans the window, floors under it", {&opaque, &odd}, 30, 16, 300, 0, 0, 2, 28, &opaque},
      {"pile moved up and left across the window's edge", {&opaque, &odd}, 40, 16, 300, -190, -150},
      {"pile moved down and right, far edges off the window", {&opaque, &odd}, 40, 16, 700, 500, 400},
      {"deep translucent copies at offsets, held and resolved together", {&deepTranslucent}, 8, 16, 200},
      {"deep translucent, deep holed and opaque, offsets of 5, ceilings among floors",
       {&deepTranslucent, &opaque, &deepHoled}, 8, 5, 200, 0, 0, 3},
      {"deep translucent floors dimmed, fractional origin", {&deepTranslucent, &deepHoled}, 8, 16, 200, 0.5f, -0.25f,
       0, -1, nullptr, dimmed},
      {"deep translucent ceilings over an opaque floor spanning the window", {&deepTranslucent}, 8, 16, 200, 0, 0, 1,
       0, &opaque},
      {"pile reaching past 2^24", {&opaque, &odd}, 40, 16, 300, -16777000, -16777100, 0, -1, nullptr, {}, {},
       true, 16777100, 16777150},
      {"260 translucent sectors over the window: the newest 256 settle it", {&windowWide}, 260, 16, 16, 0, 0, 0,
       -1, nullptr, {}, {}, true, 0, 0},
      {"260 translucent sectors at one place over an opaque floor: the newest leave the floor's edge open",
       {&windowWide}, 260, 0, 16, 0, 0, 0, 0, &opaque},
  };
  for (const Pile& pile : piles) EXPECT_TRUE(PileDrawsAsEverySectorInOrder(pile, 5)) << pile.what;

  // Random piles mixing all of the above.
  std::mt19937 rng(20261213);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const Image* looks[] = {&opaque, &pitch, &odd, &narrow, &holed, &translucent, &corner, &sheet};
  const float fractions[] = {0, 0, 0, 0.5f, 0.25f};
  for (int step = 0; step < 30; ++step) {
    Pile pile;
    pile.what = "random";
    for (int n = 1 + pick(4); n-- > 0;) pile.looks.push_back(pick(2) ? &opaque : looks[pick(8)]);
    pile.count = 2 + pick(40);
    pile.step = pick(3) ? 16 : 1 + pick(24);
    pile.size = pick(500);
    pile.originX = float(pick(400) - 200) + fractions[pick(5)];
    pile.originY = float(pick(300) - 150) + fractions[pick(5)];
    pile.ceilingEvery = pick(3) == 0 ? 1 + pick(3) : 0;
    if (pick(3) == 0) pile.coverAt = pick(pile.count), pile.cover = pick(2) ? &opaque : &pitch;
    if (pick(6) == 0) pile.floors = dimmed;
    pile.blend = pick(5) != 0;
    ASSERT_TRUE(PileDrawsAsEverySectorInOrder(pile, uint32_t(step)))
        << "step " << step << ": " << pile.count << " sectors, step " << pile.step << ", size " << pile.size
        << ", origin (" << pile.originX << ", " << pile.originY << ")";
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
