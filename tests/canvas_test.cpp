/*
 * Checks a fixed-size RGBA canvas against a per-pixel model of each primitive, byte for byte. The
 * `Reference` struct holds its own copy of the drawing state and buffer and recomputes rectangles,
 * stretched and tiled images, text and lines pixel by pixel from pixel centres and nearest texels.
 * A test sets the state on the model, copies it to the canvas with `Apply`, makes the same call on
 * both, and compares them with `ExpectSameBytes`. Small image builders make pictures whose pixels
 * show where they came from. Image grids, drawn at once or held and resolved later, are checked
 * against the same copies drawn one by one with `DrawImage`.
 */
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/draw_interrupt.h"
#include "platform/font.h"

using namespace kelmar;

namespace {

// The literal cases below take these as 768 by 576: a rectangle from 760 with width 100 ends at
// 768, and 16-pixel tiles give 48 by 36 copies.
constexpr int W = Canvas::kWidth;
constexpr int H = Canvas::kHeight;

using Pixel = std::pair<int, int>;

// Every texel gets the same four bytes. Alpha defaults to opaque.
Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Image image = MakeImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  return image;
}

// Texel (x, y) has red x and green y, so a pixel tells which texel it shows.
Image Coordinates(int w, int h) {
  Image image = MakeImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      // The casts wrap coordinates past 255. Blue is fixed at 7, so even texel (0, 0) reads as
      // 0x000007 and counts as painted.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
    }
  return image;
}

// Pixels differing from opaque black.
std::set<Pixel> Painted(const Canvas& canvas) {
  // RgbAt gives 0 for black, so anything drawn in pure black is invisible to this set.
  std::set<Pixel> painted;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (canvas.RgbAt(x, y) != 0) painted.insert({x, y});
  return painted;
}

// ---------------------------------------------------------------------------
// The straightforward per-pixel definition of every primitive, as documented
// in canvas.h. The canvas must produce exactly the same bytes.
struct Reference {
  // RGBA bytes, row after row from the top, laid out like Canvas::Pixels so the two compare with
  // one equal.
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t(W) * H * 4);
  // Tests that build a Reference without Apply rely on these values equalling a new canvas's
  // state: white, alpha 1, scale 1, origin 0, blending off.
  int r = 255, g = 255, b = 255;
  float alpha = 1.0f, sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
  bool blend = false;

  // Alpha bytes are set to 255 and colour bytes to zero, which is opaque black like a new canvas.
  // Plot never writes alpha, so alpha stays 255.
  Reference() {
    for (size_t i = 0; i < px.size(); i += 4) px[i + 3] = 255;
  }
  // Any change to the model's fields only reaches the canvas through this call, so it must run
  // after each change and before the next pair of draws.
  void Apply(Canvas& c) const {
    c.SetColor(r, g, b);
    c.SetAlpha(alpha);
    c.SetScale(sx, sy);
    c.SetOrigin(ox, oy);
    c.SetBlend(blend);
  }
  // The interval is half open: a centre on the start edge is covered, one on the far edge is not.
  // For start 10.5 and size 4, centres 10.5 to 13.5 pass, giving pixels 10 to 13. A zero, negative
  // or NaN size covers nothing, because the comparisons fail.
  static bool Inside(double centre, double start, double size) { return start <= centre && centre < start + size; }
  // Pixels worth testing with Inside: a generous superset, to keep this fast.
  static std::pair<int, int> Candidates(double start, double size, int limit) {
    // With an infinite or NaN bound no narrow range can be worked out, so every pixel is scanned
    // and Inside decides.
    if (!std::isfinite(start) || !std::isfinite(size)) return {0, limit};
    auto clip = [&](double v) { return int(std::clamp(v, 0.0, double(limit))); };
    // The range gets one pixel of margin on each side and is clamped as a double before the int
    // cast, so huge bounds such as 1e30 cannot overflow. For start -5 and size 10 it gives [0, 6).
    return {clip(std::floor(start) - 1), clip(std::ceil(start + size) + 1)};
  }
  static int Nearest(double centre, double start, double size, int n) {
    // The centre's offset is scaled from the drawn size to n texels, floored, then clamped to [0,
    // n-1]. For centre 1.5, start 0, size 3 and n 4: 1.5 * 4 / 3 = 2, so texel 2.
    double t = std::floor((centre - start) * n / size);
    return t < 0 ? 0 : t >= n ? n - 1 : int(t);
  }
  void Plot(int x, int y, int sr, int sg, int sb, float a) {
    // Alpha 0 leaves the pixel alone even with blending off.
    if (a == 0.0f) return;
    uint8_t* d = &px[(size_t(y) * W + x) * 4];
    // With blending on, each channel is s*a + d*(1-a) in float, rounded half up by adding 0.5 and
    // flooring. For red 255 over grey 100 at 0.3: 76.5 + 70 = 146.5, which becomes 147 (0x93).
    // With blending off the source is copied whatever the alpha.
    const int s[3] = {sr, sg, sb};
    for (int i = 0; i < 3; ++i)
      d[i] = blend ? uint8_t(std::floor(float(s[i]) * a + float(d[i]) * (1.0f - a) + 0.5f)) : uint8_t(s[i]);
  }
  void PlotTexel(int x, int y, const uint8_t* t) {
    // Each channel is tinted as (texel * colour + 127) / 255 in integers, which rounds to nearest.
    // The alpha used is the texel's alpha fraction times the global alpha. For example 50 * 128 =
    // 6400, and (6400 + 127) / 255 = 25.
    Plot(x, y, (t[0] * r + 127) / 255, (t[1] * g + 127) / 255, (t[2] * b + 127) / 255, float(t[3]) / 255.0f * alpha);
  }
  // A pixel is plotted when its centre lies inside both the horizontal and the vertical interval.
  void Fill(double left, double top, double w, double h) {
    const auto [x0, x1] = Candidates(left, w, W);
    const auto [y0, y1] = Candidates(top, h, H);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Inside(x + 0.5, left, w) && Inside(y + 0.5, top, h)) Plot(x, y, r, g, b, alpha);
  }
  // The origin shifts the position and the scale multiplies only the size, so scaling is about the
  // drawing point. For x 8, width 64 and scale 0.25 the cover is [8, 24).
  void FillRect(float x, float y, float w, float h) { Fill(double(x) + ox, double(y) + oy, double(w) * sx, double(h) * sy); }
  // The covered pixels are those FillRect would cover. Each one samples the nearest texel of the
  // frame, picked separately along x and y from the frame's own size.
  void Stretch(const Image& im, int frame, float x, float y, float w, float h) {
    int fx, fy;
    FrameOrigin(im, frame, fx, fy);
    const double left = double(x) + ox, top = double(y) + oy, ww = double(w) * sx, hh = double(h) * sy;
    const auto [x0, x1] = Candidates(left, ww, W);
    const auto [y0, y1] = Candidates(top, hh, H);
    for (int py = y0; py < y1; ++py)
      for (int qx = x0; qx < x1; ++qx)
        if (Inside(qx + 0.5, left, ww) && Inside(py + 0.5, top, hh))
          PlotTexel(qx, py, im.PixelAt(fx + Nearest(qx + 0.5, left, ww, im.frameWidth),
                                       fy + Nearest(py + 0.5, top, hh, im.frameHeight)));
  }
  void Tiled(const Image& im) {
    // Floors, then takes a non-negative modulo. For v -5.5 and n 16: floor is -6, -6 % 16 is -6,
    // and (-6 + 16) % 16 = 10.
    auto wrap = [](double v, int n) { return int(((long long)std::floor(v) % n + n) % n); };
    // Scale is ignored and every buffer pixel is drawn. Pixel x shows texel (x + 0.5 - ox) mod the
    // frame width, so copies start at the origin plus multiples of the frame size. The texel is
    // read through PixelAt from the image's top-left corner.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        PlotTexel(x, y, im.PixelAt(wrap(x + 0.5 - double(ox), im.frameWidth), wrap(y + 0.5 - double(oy), im.frameHeight)));
  }
  // The pen moves 8 pixels only for characters that have a glyph, so unknown codes add neither
  // pixels nor width. Each set bit, most significant bit leftmost, becomes an sx by sy rectangle
  // at the scaled offset of its column and row.
  void Text(float x, float y, const std::string& text) {
    int pen = 0;
    for (char ch : text) {
      const uint8_t* rows = GlyphRows((unsigned char)ch);
      if (!rows) continue;
      for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 8; ++col)
          if (rows[row] & (0x80 >> col)) Fill(double(x) + ox + (pen + col) * double(sx), double(y) + oy + row * double(sy), sx, sy);
      pen += 8;
    }
  }
  // After the origin is added, the ends are floored as doubles, and the scale plays no part.
  // Pixels outside the buffer are dropped one by one, so clipping never shifts the pixels that
  // remain.
  void Line(float x1, float y1, float x2, float y2) {
    for (Pixel p : LinePixels(std::floor(double(x1) + ox), std::floor(double(y1) + oy), std::floor(double(x2) + ox),
                              std::floor(double(y2) + oy)))
      if (p.first >= 0 && p.first < W && p.second >= 0 && p.second < H) Plot(p.first, p.second, r, g, b, alpha);
  }
  // Incremental Bresenham along the major axis from the end with the lower
  // major coordinate; the minor step is taken once the error reaches a half.
  static std::vector<Pixel> LinePixels(long long x0, long long y0, long long x1, long long y1) {
    // For a steep line the axes are swapped so that u runs along the major axis. Ordering by the
    // lower major end makes both directions give the same pixels.
    const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    if (!xMajor) std::swap(x0, y0), std::swap(x1, y1);
    if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
    const long long du = x1 - x0, dv = std::llabs(y1 - y0), step = y1 >= y0 ? 1 : -1;
    std::vector<Pixel> out;
    // Starting at du is one half. Each step adds 2dv, and a minor step is taken on reaching 2du.
    // Since dv <= du, the loop takes at most one step per pixel. The du > 0 guard stops an endless
    // loop for a single-pixel line, where 0 >= 0. The line yields du + 1 pixels.
    long long v = y0, error = du;  // in units of 1 / (2 du)
    for (long long u = x0; u <= x1; ++u) {
      out.push_back(xMajor ? Pixel(int(u), int(v)) : Pixel(int(v), int(u)));
      error += 2 * dv;
      while (du > 0 && error >= 2 * du) error -= 2 * du, v += step;
    }
    return out;
  }
};

// One full comparison handles a match. On a mismatch, FAIL reports only the first differing byte
// and returns, since FAIL is fatal and leaves the function. Channel 3 is alpha.
void ExpectSameBytes(const Canvas& canvas, const Reference& ref, const std::string& what) {
  const uint8_t* p = canvas.Pixels();
  if (std::equal(ref.px.begin(), ref.px.end(), p)) return;
  for (size_t i = 0; i < ref.px.size(); ++i)
    if (p[i] != ref.px[i]) {
      const size_t pixel = i / 4;
      FAIL() << what << ": pixel (" << pixel % W << ", " << pixel / W << ") channel " << i % 4 << " is "
             << int(p[i]) << ", the definition gives " << int(ref.px[i]);
    }
}

// ---------------------------------------------------------------------------

TEST(Canvas, StartsBlackWithTheInitialDrawingState) {
  // A new canvas is opaque black and starts with white, alpha 1, scale 1 and origin 0. Clear then
  // resets only the pixels.
  Canvas canvas;
  EXPECT_EQ(canvas.RgbAt(0, 0), 0u);
  EXPECT_EQ(canvas.Pixels()[3], 255);
  EXPECT_EQ(canvas.ColorR(), 255);
  EXPECT_EQ(canvas.Alpha(), 1.0f);
  EXPECT_EQ(canvas.ScaleX(), 1.0f);
  EXPECT_EQ(canvas.OriginX(), 0.0f);

  canvas.SetColor(10, 20, 30);
  canvas.SetAlpha(0.5f);
  canvas.FillRect(0, 0, 10, 10);
  canvas.Clear();
  EXPECT_EQ(canvas.RgbAt(5, 5), 0u);
  EXPECT_EQ(canvas.ColorR(), 10) << "Clear keeps the drawing state";
  EXPECT_EQ(canvas.Alpha(), 0.5f);
}

// Alpha is clamped: below 0 becomes 0, above 1 becomes 1, and NaN becomes 0.
TEST(Canvas, AlphaIsKeptWithinZeroAndOne) {
  Canvas canvas;
  for (auto [given, kept] : std::vector<std::pair<float, float>>{{-1, 0}, {2, 1}, {NAN, 0}, {0.3f, 0.3f}}) {
    canvas.SetAlpha(given);
    EXPECT_EQ(canvas.Alpha(), kept) << given;
  }
}

TEST(Canvas, RectanglesCoverThePixelsWhoseCentresTheyContain) {
  struct Case {
    float x, y, w, h, sx, sy, ox, oy;
    int x0, x1, y0, y1;  // covered pixels [x0, x1) x [y0, y1); x0 == x1 for none
  };
  // Each case lists its expected pixel block. With origin (-6, -12), x 16 maps to 10 and y 16 maps
  // to 4. At x 10.6 the centres 11.5 to 14.5 fall in [10.6, 14.6), giving pixels 11 to 14. The
  // 2e30 rectangle fills row 0, because only centre 0.5 lies in [0, 1).
  const Case cases[] = {
      {10, 20, 16, 16, 1, 1, 0, 0, 10, 26, 20, 36},
      {10.5f, 3.2f, 4, 2, 1, 1, 0, 0, 10, 14, 3, 5},   // centre 10.5 lies on the left edge
      {10.6f, 3.6f, 4, 2, 1, 1, 0, 0, 11, 15, 4, 6},
      {0.2f, 0.2f, 0.2f, 0.2f, 1, 1, 0, 0, 0, 0, 0, 0},  // holds no centre
      {8, 8, 64, 64, 0.25f, 0.25f, 0, 0, 8, 24, 8, 24},  // scaled about the drawing point
      {8, 8, 16, 16, 1.5f, 0.5f, 0, 0, 8, 32, 8, 16},
      {16, 16, 16, 16, 1, 1, -6, -12, 10, 26, 4, 20},   // camera (6, 12)
      {-5, -5, 10, 10, 1, 1, 0, 0, 0, 5, 0, 5},          // clipped
      {760, 570, 100, 100, 1, 1, 0, 0, 760, 768, 570, 576},
      {10, 10, -4, 4, 1, 1, 0, 0, 0, 0, 0, 0},           // negative width
      {10, 10, 4, 4, -1, 1, 0, 0, 0, 0, 0, 0},           // negative scale
      {NAN, 10, 4, 4, 1, 1, 0, 0, 0, 0, 0, 0},
      {-1e30f, 0, 2e30f, 1, 1, 1, 0, 0, 0, 768, 0, 1},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetScale(c.sx, c.sy);
    canvas.SetOrigin(c.ox, c.oy);
    canvas.FillRect(c.x, c.y, c.w, c.h);
    std::set<Pixel> expected;
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x) expected.insert({x, y});
    EXPECT_EQ(Painted(canvas), expected) << "rect " << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST(Canvas, BlendingMixesByAlphaAndRoundsToNearest) {
  struct Case {
    float alpha;
    bool blend;
    uint32_t expected;  // red (255, 0, 0) over grey (100, 100, 100)
  };
  // At 0.5 red gives 127.5 + 50 = 177.5, which rounds to 178 (0xB2), and grey gives 50 (0x32).
  // With blending off at alpha 0 nothing is plotted, so the grey stays.
  const Case cases[] = {
      {0.0f, true, 0x646464},  {0.3f, true, 0x934646}, {0.5f, true, 0xB23232},
      {1.0f, true, 0xFF0000},  {0.5f, false, 0xFF0000}, {0.0f, false, 0x646464},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetColor(100, 100, 100);
    canvas.FillRect(0, 0, 4, 4);
    canvas.SetColor(255, 0, 0);
    canvas.SetAlpha(c.alpha);
    canvas.SetBlend(c.blend);
    canvas.FillRect(0, 0, 4, 4);
    EXPECT_EQ(canvas.RgbAt(2, 2), c.expected) << "alpha " << c.alpha << " blend " << c.blend;
    // Byte 3 is pixel (0, 0)'s alpha, which drawing must not change.
    EXPECT_EQ(canvas.Pixels()[3], 255) << "the buffer stays opaque";
  }
}

TEST(Canvas, ImagesAreSampledAtTheNearestTexel) {
  const Image image = Coordinates(4, 4);
  struct Case {
    float x, y, w, h, scale;
  };
  // Cases cover exact, doubled, shrunk to 3, uneven, sub-pixel and scaled sizes. Each must match
  // the model byte for byte.
  const Case cases[] = {
      {0, 0, 4, 4, 1},  {0, 0, 8, 8, 1},     {0, 0, 3, 3, 1},          {0, 0, 12, 4, 1},
      {0.5f, 0, 8, 8, 1}, {3.7f, 9.2f, 7, 5, 1}, {0, 0, 16, 16, 0.25f}, {10, 10, 5, 5, 3.5f},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetScale(c.scale, c.scale);
    canvas.DrawImageStretched(image, 0, c.x, c.y, c.w, c.h);
    Reference ref;
    ref.sx = ref.sy = c.scale;
    ref.Stretch(image, 0, c.x, c.y, c.w, c.h);
    ExpectSameBytes(canvas, ref, "stretched");
  }
  // Spot values independent of the reference.
  Canvas canvas;
  canvas.DrawImageStretched(image, 0, 0, 0, 3, 3);
  EXPECT_EQ(canvas.RgbAt(0, 0) >> 16, 0u);  // floor(0.5 * 4/3) = 0
  EXPECT_EQ(canvas.RgbAt(1, 0) >> 16, 2u);  // floor(1.5 * 4/3) = 2
  EXPECT_EQ(canvas.RgbAt(2, 0) >> 16, 3u);  // floor(2.5 * 4/3) = 3
  const Image big = Coordinates(64, 64);
  canvas.Clear();
  canvas.SetScale(0.25f, 0.25f);
  canvas.DrawImage(big, 0, 100, 100);  // a quarter-size copy: 16 x 16, every fourth texel
  // Each 16-pixel run samples floor((k + 0.5) * 4), so pixel 0 reads texel 2 and pixel 15 reads
  // texel 62 (0x3E). Pixel 116 is past the 16-pixel copy.
  EXPECT_EQ(canvas.RgbAt(100, 100), 0x020207u);
  EXPECT_EQ(canvas.RgbAt(115, 115), 0x3E3E07u);
  EXPECT_EQ(canvas.RgbAt(116, 100), 0u);
}

TEST(Canvas, FramesAreCutRowByRowAndDrawnAtTheirOwnSize) {
  Image sheet = Coordinates(64, 48);
  // A 64 by 48 sheet holds 4 by 3 cells of 16, so 11 frames fit and 13 do not. A zero or too-wide
  // frame size fails.
  ASSERT_TRUE(CutFrames(sheet, 16, 16, 11));
  EXPECT_FALSE(CutFrames(sheet, 16, 16, 13)) << "only 12 cells fit";
  EXPECT_FALSE(CutFrames(sheet, 0, 16, 1));
  EXPECT_FALSE(CutFrames(sheet, 65, 16, 1));
  EXPECT_EQ(sheet.frameCount, 11) << "a failed cut changes nothing";

  // Frames are numbered row by row, so frame 5 sits at row 1, column 1, which is (16, 16). A frame
  // number of 11 or more, or -1, falls back to (0, 0).
  const std::pair<int, Pixel> origins[] = {{0, {0, 0}}, {3, {48, 0}}, {5, {16, 16}}, {10, {32, 32}}, {11, {0, 0}}, {-1, {0, 0}}};
  for (auto [frame, origin] : origins) {
    int x, y;
    FrameOrigin(sheet, frame, x, y);
    EXPECT_EQ(Pixel(x, y), origin) << "frame " << frame;
  }

  Canvas canvas;
  canvas.DrawImage(sheet, 5, 100, 200);
  // Frame 5 drawn at its own 16 by 16 size shows texels (16, 16) to (31, 31) and paints 256
  // pixels.
  EXPECT_EQ(canvas.RgbAt(100, 200), 0x101007u);
  EXPECT_EQ(canvas.RgbAt(115, 215), 0x1F1F07u);
  EXPECT_EQ(Painted(canvas).size(), 256u);
}

TEST(Canvas, ImagesAreTintedByTheColourAndFadedByTheAlpha) {
  struct Case {
    uint8_t texel[4];
    int colour[3];
    float alpha;
    uint32_t expected;  // over opaque black, blending on
  };
  const Case cases[] = {
      {{91, 110, 225, 255}, {255, 0, 255}, 1.0f, 0x5B00E1},  // blue outline tinted magenta
      {{200, 100, 50, 255}, {255, 255, 128}, 1.0f, 0xC86419},  // 50 * 128 / 255 = 25.1 -> 25
      {{255, 255, 255, 255}, {255, 255, 255}, 0.5f, 0x808080},
      {{255, 255, 255, 0}, {255, 255, 255}, 1.0f, 0x000000},  // transparent texel
      {{255, 0, 0, 51}, {255, 255, 255}, 1.0f, 0x330000},     // a = 0.2
      {{255, 0, 0, 51}, {255, 255, 255}, 0.5f, 0x1A0000},     // a = 0.1: 25.5 rounds up
  };
  // Over opaque black with blending on, each channel comes out as the tinted value times the
  // effective alpha, rounded. Pixel (1, 1) lies inside the 2 by 2 image.
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetBlend(true);
    canvas.SetColor(c.colour[0], c.colour[1], c.colour[2]);
    canvas.SetAlpha(c.alpha);
    canvas.DrawImage(Solid(2, 2, c.texel[0], c.texel[1], c.texel[2], c.texel[3]), 0, 0, 0);
    EXPECT_EQ(canvas.RgbAt(1, 1), c.expected) << int(c.texel[0]) << " alpha " << c.alpha;
  }
}

TEST(Canvas, LinesRunBetweenTheEndPixelsInEveryOctant) {
  // From (100, 100) towards each octant, steep and shallow, with both ends.
  const Pixel ends[] = {{110, 104}, {104, 110}, {96, 110}, {90, 104}, {90, 96}, {96, 90}, {104, 90}, {110, 96},
                        {100, 100}, {130, 100}, {100, 70}, {107, 93}};
  // Each line must paint exactly the model's pixel set. It must hold both ends, have as many
  // pixels as the larger axis distance plus one, and give the same set when drawn backwards.
  for (Pixel end : ends) {
    Canvas canvas;
    canvas.DrawLine(100, 100, float(end.first), float(end.second));
    const auto expected = Reference::LinePixels(100, 100, end.first, end.second);
    const std::set<Pixel> expectedSet(expected.begin(), expected.end());
    EXPECT_EQ(Painted(canvas), expectedSet) << "to " << end.first << "," << end.second;
    EXPECT_TRUE(expectedSet.count({100, 100}) && expectedSet.count(end));
    EXPECT_EQ(expected.size(), size_t(std::max(std::abs(end.first - 100), std::abs(end.second - 100)) + 1));

    Canvas reversed;
    reversed.DrawLine(float(end.first), float(end.second), 100, 100);
    EXPECT_EQ(Painted(reversed), expectedSet) << "the same pixels either way";
  }
  // A shallow line steps down half way: 4 pixels on row 0, 4 on row 1.
  Canvas canvas;
  canvas.DrawLine(0, 0, 7, 1);
  EXPECT_EQ(Painted(canvas), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
}

TEST(Canvas, LineEndPointsAreFlooredAndTheScaleIsIgnored) {
  Canvas canvas;
  canvas.SetScale(2, 2);
  canvas.DrawLine(64, 56, 86.627f, 78.627f);  // facing 1 in the thing panel
  std::set<Pixel> diagonal;
  // 86.627 and 78.627 floor to 86 and 78, giving a 23-pixel diagonal. Scale 2 has no effect.
  for (int k = 0; k <= 22; ++k) diagonal.insert({64 + k, 56 + k});
  EXPECT_EQ(Painted(canvas), diagonal);

  canvas.Clear();
  canvas.SetOrigin(-6.5f, 0);
  // 10.1 - 6.5 = 3.6 and 10.4 - 6.5 = 3.9 both floor to 3.
  canvas.DrawLine(10.1f, 5.1f, 10.4f, 5.9f);  // both ends in pixel (3, 5) after the origin
  EXPECT_EQ(Painted(canvas), (std::set<Pixel>{{3, 5}}));

  canvas.Clear();
  canvas.SetOrigin(0, 0);
  canvas.DrawLine(-0.5f, 2, 3, 2);  // floor, not truncation: starts at x -1
  EXPECT_EQ(Painted(canvas), (std::set<Pixel>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
  canvas.Clear();
  // Tracing the model: du 3, dv 1, and error starts at 3. It is 5 after x -1 and 7 after x 0,
  // which steps to row 3 before x 1. Pixel x -1 is clipped.
  canvas.DrawLine(-0.5f, 2, 2, 3.5f);  // from (-1, 2) to (2, 3): the step falls between x 0 and 1
  EXPECT_EQ(Painted(canvas), (std::set<Pixel>{{0, 2}, {1, 3}, {2, 3}}));
}

TEST(Canvas, LinesAreClippedWithoutMovingTheirPixels) {
  const float lines[][4] = {{-1000, -500, 2000, 800}, {-3e9f, 10, 3e9f, 20}, {400, -1e6f, 401, 1e6f}, {-5, -5, -1, 900}};
  for (const auto& l : lines) {
    Canvas canvas;
    canvas.SetBlend(true);
    canvas.SetAlpha(0.5f);
    canvas.DrawLine(l[0], l[1], l[2], l[3]);
    Reference ref;
    ref.blend = true;
    ref.alpha = 0.5f;
    // Lines whose start lies within 1e7 are enumerated by the model. For the others, the nearly
    // flat line is about y 15 across the buffer. White at 0.5 over black gives 127.5, which rounds
    // to 128 (0x80).
    if (std::fabs(l[0]) < 1e7 && std::fabs(l[1]) < 1e7) {
      ref.Line(l[0], l[1], l[2], l[3]);
      ExpectSameBytes(canvas, ref, "clipped line");
    } else {
      // Too long to enumerate: the visible part of a nearly flat line.
      EXPECT_EQ(canvas.RgbAt(384, 15), 0x808080u);
      EXPECT_EQ(canvas.RgbAt(0, 15), 0x808080u);
    }
  }
}

TEST(Canvas, TextUsesTheGlyphsAtItsTopLeftCorner) {
  Canvas canvas;
  canvas.SetColor(255, 255, 0);
  const std::string text = "X: -48 Y: 0";
  // Each glyph's bits must land 8 pixels apart from the top-left corner (4, 560). Every other
  // pixel stays black.
  canvas.DrawText(4, 560, text);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* rows = GlyphRows(text[i]);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 8; ++c) {
        const bool set = rows[r] & (0x80 >> c);
        ASSERT_EQ(canvas.RgbAt(4 + 8 * int(i) + c, 560 + r), set ? 0xFFFF00u : 0u) << text[i] << " row " << r;
      }
  }
  EXPECT_EQ(canvas.RgbAt(3, 565), 0u);

  // Codes outside 32-127 draw nothing and take no width.
  Canvas a, b;
  // The string literal is split so that the hex escape does not take in the B. At 10.6 and 3.4 the
  // unit cells contain centres 11.5 and 3.5, so they land exactly where drawing at (11, 3) does.
  a.DrawText(10.6f, 3.4f, "A\x01\xC3" "B");
  b.DrawText(11, 3, "AB");
  EXPECT_EQ(Painted(a), Painted(b));
}

TEST(Canvas, TextWidthIsEightPerDrawableCharacter) {
  const std::pair<std::string, int> cases[] = {
      {"", 0}, {"E1M1", 32}, {"EDITING: TILES", 112}, {"EDITING: CEILINGS", 136}, {"a\tb\x7f", 24}, {"\xC3\xA9", 0}};
  for (const auto& [text, width] : cases) EXPECT_EQ(Canvas::TextWidth(text), width) << text;
}

TEST(Font, EveryPrintableGlyphIsDrawnAndDistinct) {
  std::set<std::vector<uint8_t>> seen;
  // Codes 33 to 126 must each have a non-blank glyph different from all others. Codes 31 and 128
  // have none, and space is blank.
  for (int code = 33; code <= 126; ++code) {
    const uint8_t* rows = GlyphRows(code);
    ASSERT_NE(rows, nullptr) << code;
    const std::vector<uint8_t> glyph(rows, rows + kGlyphHeight);
    EXPECT_NE(glyph, std::vector<uint8_t>(kGlyphHeight, 0)) << char(code) << " is blank";
    EXPECT_TRUE(seen.insert(glyph).second) << char(code) << " looks like another glyph";
  }
  EXPECT_EQ(GlyphRows(31), nullptr);
  EXPECT_EQ(GlyphRows(128), nullptr);
  for (int r = 0; r < kGlyphHeight; ++r) EXPECT_EQ(GlyphRows(' ')[r], 0);
}

TEST(Canvas, TiledCopiesSitOnMultiplesOfTheirSizeAfterTheOrigin) {
  const Image cell = Coordinates(16, 16);
  Canvas canvas;
  canvas.SetScale(0.25f, 3);  // ignored
  canvas.DrawTiled(cell);
  EXPECT_EQ(canvas.RgbAt(0, 0), 0x000007u);
  // Scale is ignored, so 16-pixel copies fill 768 by 576 exactly and the last pixel shows texel
  // (15, 15).
  EXPECT_EQ(canvas.RgbAt(767, 575), 0x0F0F07u) << "48 x 36 whole copies";

  canvas.SetOrigin(-6, 0);  // camera x 6
  canvas.DrawTiled(cell);
  // Pixel 0 samples floor(0.5 + 6) = 6, and pixel 10 wraps to 16, which is texel 0.
  EXPECT_EQ(canvas.RgbAt(0, 0) >> 16, 6u) << "a partial copy covers x 0 to 9";
  EXPECT_EQ(canvas.RgbAt(9, 0) >> 16, 15u);
  EXPECT_EQ(canvas.RgbAt(10, 0) >> 16, 0u) << "the first full copy starts at x 10";

  // Fractional, large and negative origins must match the model's wrap exactly.
  for (auto [ox, oy] : std::vector<std::pair<float, float>>{{-6.3f, 2.7f}, {1e6f + 0.5f, -37.25f}, {-48, -96}}) {
    Canvas tiled;
    tiled.SetOrigin(ox, oy);
    tiled.DrawTiled(cell);
    Reference ref;
    ref.ox = ox, ref.oy = oy;
    ref.Tiled(cell);
    ExpectSameBytes(tiled, ref, "tiled");
  }
}

TEST(Canvas, BrokenImagesDrawNothing) {
  Image empty;
  // The three broken cases are no data, data shorter than width × height × 4, and a frame wider
  // than the image. No draw call may paint from any of them.
  Image shortData = MakeImage(4, 4);
  shortData.rgba.resize(10);
  Image framesTooWide = MakeImage(4, 4);
  framesTooWide.frameWidth = 8;
  for (const Image* image : {&empty, &shortData, &framesTooWide}) {
    Canvas canvas;
    canvas.DrawImage(*image, 0, 0, 0);
    canvas.DrawImageStretched(*image, 0, 0, 0, 10, 10);
    canvas.DrawTiled(*image);
    EXPECT_TRUE(Painted(canvas).empty());
  }
}

// Quads at one sub-pixel phase share their texel indices; changing image,
// frame, size or clipping between them must not reuse stale ones.
TEST(Canvas, QuadsOfOnePhaseMatchThePerPixelDefinition) {
  // 64 by 32 cut into 16-pixel frames gives 8 frames in two rows.
  Image sheet = Coordinates(64, 32);
  ASSERT_TRUE(CutFrames(sheet, 16, 16, 8));
  const Image big = Coordinates(64, 64);
  const Image tiny = Coordinates(3, 5);
  Canvas canvas;
  Reference ref;
  for (auto [ox, oy] : std::vector<std::pair<float, float>>{{0, 0}, {-6.5f, -3.25f}})
    for (bool leftward : {false, true}) {  // leftward: a clipped quad comes before full ones
      // Canvas and model keep drawing over the same buffer through all four passes. They are
      // compared after each pass, so a stale texel index from any pass would show.
      ref.ox = ox, ref.oy = oy;
      ref.Apply(canvas);
      int n = 0;
      for (int y = -16; y < H + 16; y += 16)
        for (int i = 0; i < W / 16 + 2; ++i, ++n) {
          // Leftward columns start at W and move left. Others start one tile left of the buffer at
          // -16.
          const float fx = float(leftward ? W - 16 * i : 16 * i - 16), fy = float(y);
          const int frame = n / 2 * 3 % 8;  // neighbours share a frame or not, by turns
          // The kinds of quad rotate: sheet frames twice, a 3 by 5 image enlarged, a 64 by 64
          // image shrunk, and the same image at width 16.4, which has the same phase but a
          // different size.
          switch (n % 5) {
            case 0:
            case 1: canvas.DrawImage(sheet, frame, fx, fy), ref.Stretch(sheet, frame, fx, fy, 16, 16); break;
            case 2: canvas.DrawImageStretched(tiny, 0, fx, fy, 16, 16), ref.Stretch(tiny, 0, fx, fy, 16, 16); break;
            case 3: canvas.DrawImageStretched(big, 0, fx, fy, 16, 16), ref.Stretch(big, 0, fx, fy, 16, 16); break;
            case 4: canvas.DrawImageStretched(big, 0, fx, fy, 16.4f, 16), ref.Stretch(big, 0, fx, fy, 16.4f, 16); break;
          }
        }
      ExpectSameBytes(canvas, ref, "grid of quads");
    }
}

// The fast paths (opaque copies, skipped texels, white colour, clipping)
// against the per-pixel definition over random drawing.
TEST(Canvas, FastPathsMatchThePerPixelDefinition) {
  // The seed is fixed, so each run draws the same sequence.
  std::mt19937 rng(20240611);
  auto uniform = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(rng)); };
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };

  Image sheet = MakeImage(48, 32);
  // Colours are random. Alpha is mostly 255, with 0, 128 and one random value as well.
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) sheet.rgba[i + c] = uint8_t(rng());
    const uint8_t alphas[] = {0, 255, 255, 255, 128, uint8_t(rng())};
    sheet.rgba[i + 3] = alphas[pick(6)];
  }
  ASSERT_TRUE(CutFrames(sheet, 16, 16, 6));
  const Image odd = Coordinates(5, 3);

  Canvas canvas;
  Reference ref;
  for (int step = 0; step < 300; ++step) {
    const int colours[][3] = {{255, 255, 255}, {255, 0, 255}, {pick(256), pick(256), pick(256)}};
    const int* colour = colours[pick(3)];
    ref.r = colour[0], ref.g = colour[1], ref.b = colour[2];
    const float alphas[] = {0.0f, 0.3f, 0.5f, 1.0f, pick(2) ? 1.0f : uniform(0, 1)};
    ref.alpha = alphas[pick(5)];
    ref.blend = pick(4) != 0;
    // The random scale can be negative, which makes sizes negative, so such draws cover nothing.
    const float scales[] = {1.0f, 0.25f, 2.0f, uniform(-0.5, 3)};
    ref.sx = scales[pick(4)];
    ref.sy = pick(2) ? ref.sx : scales[pick(4)];
    ref.ox = pick(2) ? 0.0f : uniform(-300, 300);
    ref.oy = pick(2) ? 0.0f : uniform(-300, 300);
    ref.Apply(canvas);

    float x = uniform(-100, 780), y = uniform(-100, 590), w = uniform(-10, 200), h = uniform(-10, 200);
    // A third of draws snap to whole-pixel rows with x phase 0.25 and width 16, so quads of one
    // phase repeat.
    if (pick(3) == 0) x = std::floor(x) + 0.25f, y = std::floor(y), w = 16;  // phases that repeat
    std::string what;
    switch (pick(6)) {
      case 0:
        canvas.FillRect(x, y, w, h), ref.FillRect(x, y, w, h), what = "rect";
        break;
      case 1: {
        const int frame = pick(7) - 1;  // -1 falls back to frame 0
        canvas.DrawImage(sheet, frame, x, y), ref.Stretch(sheet, frame, x, y, 16, 16), what = "image";
        break;
      }
      case 2:
        canvas.DrawImageStretched(odd, 0, x, y, w, h), ref.Stretch(odd, 0, x, y, w, h), what = "stretched";
        break;
      case 3:
        // Only every tenth step draws a full-buffer tiling. Otherwise this pick draws nothing.
        if (step % 10 == 0) canvas.DrawTiled(sheet), ref.Tiled(sheet), what = "tiled";
        break;
      case 4: {
        const float x2 = uniform(-200, 1000), y2 = uniform(-200, 800);
        canvas.DrawLine(x, y, x2, y2), ref.Line(x, y, x2, y2), what = "line";
        break;
      }
      case 5:
        canvas.DrawText(x, y, "EDITING: TILES"), ref.Text(x, y, "EDITING: TILES"), what = "text";
        break;
    }
    ExpectSameBytes(canvas, ref, what + " at step " + std::to_string(step));
    // After a mismatch canvas and model differ, so each later step would fail too. The loop stops
    // at the first failure.
    if (HasFatalFailure()) return;
  }
}

// The whole-pixel loops, the texel tables kept per kind of quad and the
// spans text works out once per call, case by case against the per-pixel
// definition: every alpha the editor uses, blend on and off, texel alphas
// 0, 128 and 255, white and tinted, sub-pixel positions, scale other than 1,
// and clipping at each edge, over a picture that is not uniform.
TEST(Canvas, WholePixelPathsMatchThePerPixelDefinitionCaseByCase) {
  // The colours vary with position, and (x + y) % 3 cycles alpha through 0, 128 and 255.
  Image holed = MakeImage(64, 64);  // texel alphas 0, 128, 255 by turns
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = holed.PixelAt(x, y);
      const uint8_t alphas[] = {0, 128, 255};
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t(x ^ y), p[3] = alphas[(x + y) % 3];
    }
  // Zeroing the interior alpha leaves a one-pixel opaque border on each 16 by 16 frame.
  Image outlines = Coordinates(32, 16);  // two 16 x 16 frames, hollow
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      if (x % 16 != 0 && x % 16 != 15 && y != 0 && y != 15) outlines.PixelAt(x, y)[3] = 0;
  ASSERT_TRUE(CutFrames(outlines, 16, 16, 2));
  const Image opaque = Coordinates(64, 64);
  const Image background = Coordinates(7, 5);

  struct Place {
    const char* name;
    float x, y;
  };
  // Apart from the inside place, each sits where the copies cross one buffer edge.
  const Place places[] = {{"inside", 100, 80},     {"left edge", -7, 200},  {"right edge", W - 9, 300},
                          {"top edge", 300, -9},   {"bottom edge", 50, H - 6}};
  int cases = 0;
  for (float alpha : {0.0f, 0.3f, 0.5f, 1.0f})
    for (bool blend : {false, true})
      for (float scale : {1.0f, 0.25f, 1.5f})
        for (float phase : {0.0f, 0.25f, 0.5f, 0.75f})
          for (bool tinted : {false, true}) {
            Canvas canvas;
            Reference ref;
            ref.Apply(canvas);
            // A 7 by 5 image stretched over the whole buffer gives a varied picture to blend onto.
            canvas.DrawImageStretched(background, 0, 0, 0, W, H), ref.Stretch(background, 0, 0, 0, W, H);
            ref.alpha = alpha, ref.blend = blend, ref.sx = ref.sy = scale;
            ref.r = tinted ? 200 : 255, ref.g = tinted ? 90 : 255, ref.b = 255;
            // The changed state must reach the canvas before the second round of draws.
            ref.Apply(canvas);
            for (const Place& place : places) {
              const float x = place.x + phase, y = place.y + phase;
              canvas.DrawImageStretched(opaque, 0, x, y, 16, 16), ref.Stretch(opaque, 0, x, y, 16, 16);
              canvas.DrawImageStretched(holed, 0, x + 20, y, 16, 16), ref.Stretch(holed, 0, x + 20, y, 16, 16);
              canvas.DrawImage(outlines, 1, x, y), ref.Stretch(outlines, 1, x, y, 16, 16);
              canvas.DrawImage(outlines, 0, x + 20, y), ref.Stretch(outlines, 0, x + 20, y, 16, 16);
              canvas.DrawText(x + 4, y + 2, "255"), ref.Text(x + 4, y + 2, "255");
              canvas.FillRect(x - 3, y + 5, 9, 4), ref.FillRect(x - 3, y + 5, 9, 4);
              ExpectSameBytes(canvas, ref,
                              std::string(place.name) + ", alpha " + std::to_string(alpha) + (blend ? ", blend" : "") +
                                  ", scale " + std::to_string(scale) + ", phase " + std::to_string(phase) +
                                  (tinted ? ", tinted" : ""));
              if (HasFatalFailure()) return;
              ++cases;
            }
          }
  // 4 alphas × 2 blend modes × 3 scales × 4 phases × 2 tints gives 192 canvases, each checked at 5
  // places.
  EXPECT_EQ(cases, 4 * 2 * 3 * 4 * 2 * 5);
}

}  // namespace

namespace {

// A clipped draw is the plain draw seen through the clip: inside it the same
// pixels as the whole draw, outside it the buffer as it was.
TEST(Canvas, ClippedImagesWriteOnlyInsideTheClip) {
  // Columns cycle through alpha 0, 100 and 255 by x % 5.
  Image image = Coordinates(40, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) image.PixelAt(x, y)[3] = uint8_t(x % 5 == 0 ? 0 : x % 5 == 1 ? 100 : 255);
  // At (100.3, 60.6), origin (0.25, -0.5) and scale (1.5, 0.75) the copy
  // covers pixels 101..160 x 60..77.
  struct Case {
    const char* what;
    float x, y;
    PixelRect clip;
  };
  // The expected-picture loop reads each clip as left, top, right and bottom, with right and
  // bottom exclusive. Clips may be empty, inverted or outside the buffer.
  const Case cases[] = {
      {"the whole buffer", 100.3f, 60.6f, {0, 0, W, H}},
      {"beyond the buffer on every side", 100.3f, 60.6f, {-50, -50, W + 50, H + 50}},
      {"left edge through the copy", 100.3f, 60.6f, {117, 0, W, H}},
      {"right edge through the copy", 100.3f, 60.6f, {0, 0, 131, H}},
      {"top edge through the copy", 100.3f, 60.6f, {0, 66, W, H}},
      {"bottom edge through the copy", 100.3f, 60.6f, {0, 0, W, 70}},
      {"every edge through the copy", 100.3f, 60.6f, {103, 62, 150, 77}},
      {"one pixel", 100.3f, 60.6f, {120, 70, 121, 71}},
      {"edges on the copy's own first and last pixels", 100.3f, 60.6f, {101, 60, 161, 78}},
      {"empty: no width", 100.3f, 60.6f, {120, 0, 120, H}},
      {"empty: no height", 100.3f, 60.6f, {0, 70, W, 70}},
      {"empty: inverted", 100.3f, 60.6f, {150, 75, 110, 65}},
      {"beside the copy", 100.3f, 60.6f, {0, 0, 101, H}},
      {"below the copy", 100.3f, 60.6f, {0, 78, W, H}},
      {"outside the buffer, left and above", 100.3f, 60.6f, {-40, -40, 0, 0}},
      {"outside the buffer, right and below", 100.3f, 60.6f, {W, H, W + 40, H + 40}},
      {"copy across the top-left corner", -20.5f, -9.7f, {-5, -3, 25, 6}},
      {"copy across the bottom-right corner", W - 30.2f, H - 8.9f, {W - 20, H - 4, W + 9, H + 9}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    Reference before;
    before.r = 90, before.g = 40, before.b = 200;
    before.Apply(canvas);
    canvas.FillRect(0, 0, W, H), before.FillRect(0, 0, W, H);
    // `whole` is the same background plus the unclipped copy. The expected picture takes whole's
    // bytes inside the clip, cut to the buffer, and the background everywhere else.
    Reference whole = before;
    whole.r = 200, whole.g = 255, whole.b = 120, whole.alpha = 0.6f, whole.blend = true;
    whole.sx = 1.5f, whole.sy = 0.75f, whole.ox = 0.25f, whole.oy = -0.5f;
    whole.Apply(canvas);
    whole.Stretch(image, 0, c.x, c.y, 40, 24);
    // Compared against the model's Stretch at 40 by 24, the clipped draw uses the frame's own size
    // scaled.
    canvas.DrawImageClipped(image, 0, c.x, c.y, c.clip);

    Reference expected = before;
    for (int y = std::max(c.clip.top, 0); y < std::min(c.clip.bottom, H); ++y)
      for (int x = std::max(c.clip.left, 0); x < std::min(c.clip.right, W); ++x)
        std::copy_n(&whole.px[(size_t(y) * W + x) * 4], 4, &expected.px[(size_t(y) * W + x) * 4]);
    ExpectSameBytes(canvas, expected, c.what);
  }
}

TEST(Canvas, PutPixelsCopiesOnlyWhatLiesInTheBufferAndKeepsAlpha) {
  // A 20 x 10 block whose bytes say where they came from, its alpha bytes 7.
  constexpr int kW = 20, kH = 10;
  constexpr size_t kRow = kW * 4 + 8;  // rows padded: rowBytes is honoured
  std::vector<uint8_t> block(kRow * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &block[y * kRow + x * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(100 + x + y), p[3] = 7;
    }
  const struct {
    const char* what;
    int left, top;
  } cases[] = {
      {"inside", 300, 200},        {"across the left edge", -6, 40},    {"across the top edge", 50, -3},
      {"across the right edge", W - 5, 9}, {"across the bottom edge", 70, H - 4}, {"over a corner", W - 2, H - 1},
      {"wholly outside", W + 3, -40},
  };
  for (const auto& c : cases) {
    Canvas canvas;
    canvas.SetColor(1, 2, 3);
    canvas.SetAlpha(0.5f);
    canvas.SetBlend(true);
    canvas.SetOrigin(11.5f, -4);  // ignored: buffer pixels
    // Colour, alpha, blending and origin are set to non-default values to show that the copy
    // ignores them. Rows are read rowBytes apart.
    canvas.PutPixels({c.left, c.top, c.left + kW, c.top + kH}, block.data(), kRow);
    Reference expected;  // opaque black, then the block where it lands
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int bx = c.left + x, by = c.top + y;
        if (bx < 0 || by < 0 || bx >= W || by >= H) continue;
        // Only RGB is copied, so the buffer's alpha stays 255 and the block's alpha of 7 never
        // appears.
        std::copy_n(&block[y * kRow + x * 4], 3, &expected.px[(size_t(by) * W + bx) * 4]);
      }
    ExpectSameBytes(canvas, expected, c.what);
    EXPECT_EQ(canvas.ColorR(), 1);
    EXPECT_EQ(canvas.Alpha(), 0.5f);
  }
}

}  // namespace

namespace {

// A frame of random colours whose alpha bytes are drawn from `alphas`.
Image Speckled(int w, int h, std::vector<uint8_t> alphas, uint32_t seed) {
  // A fixed seed yields the same picture on each call. Alpha is picked from `alphas`, with repeats
  // weighting the choice.
  std::mt19937 rng(seed);
  Image image = MakeImage(w, h);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t(rng());
    image.rgba[i + 3] = alphas[rng() % alphas.size()];
  }
  return image;
}

// Positions from `start`, each `step` after the one before, or random steps
// of 0 to `step` when `step` is negative.
std::vector<float> Positions(float start, float step, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(start);
    // A negative step adds rng() % (1 - step), which is 0 to -step. For step -23 that is 0 to 23.
    start += step >= 0 ? step : float(rng() % uint32_t(1 - step));
  }
  return out;
}

}  // namespace

// A grid of copies is the plain draws one after another, however deep the
// pile on a pixel, whether its copies settle it or not, and whatever the
// drawing state or the positions.
TEST(Canvas, ImageGridsMatchTheirCopiesDrawnOneByOne) {
  const Image translucent = Speckled(256, 256, {128}, 1);
  const Image mixed = Speckled(96, 80, {0, 1, 60, 128, 254, 255}, 2);
  const Image opaque = Speckled(64, 64, {255}, 3);
  const Image faint = Speckled(256, 256, {255}, 4);
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* what;
    const Image& image;
    std::vector<float> xs, ys;
    float scale = 0.25f, alpha = 1, originX = 0, originY = 0;
    int grey = 255;
    bool blend = true;
  };
  // Positions are draw points and only image sizes are scaled. A 256-pixel image at scale 0.75
  // spans 192 pixels, so 16 apart gives 12 by 12 copies on a pixel. The cases also cover NaN,
  // infinite and out-of-order positions, a NaN origin, negative scale and alpha 0.
  const Case cases[] = {
      {"a deep translucent pile: 32 x 32 copies on a pixel", translucent, Positions(-200, 16, 60, 0),
       Positions(-150, 16, 50, 0)},
      {"holes, faint and opaque texels, tinted, at half alpha", mixed, Positions(-10, 16, 40, 0),
       Positions(-30, 16, 30, 0), 0.5f, 0.5f, 0, 0, 170},
      {"blending off", mixed, Positions(5, 16, 30, 0), Positions(5, 16, 20, 0), 0.5f, 0.7f, 0, 0, 255, false},
      {"a faint alpha that never settles: 144 copies on a pixel", faint, Positions(0, 16, 30, 0),
       Positions(0, 16, 25, 0), 0.75f, 0.02f},
      {"fractional origin, scale and uneven steps", mixed, Positions(-40.3f, -23, 45, 5),
       Positions(-12.7f, -19, 35, 6), 1.3f, 0.8f, 0.4f, -0.35f, 200},
      {"copies at one place", translucent, Positions(100, 0, 30, 0), Positions(50, 0, 30, 0), 0.5f},
      {"opaque copies", opaque, Positions(-8, 16, 60, 0), Positions(-8, 16, 40, 0), 0.5f},
      {"out of order: drawn one by one", mixed, {300, 100, 200}, {100, 50, 150}, 0.5f, 0.6f},
      {"a NaN position: drawn one by one", mixed, {10, nan, 30}, {10, 20}, 0.5f, 0.6f},
      {"infinite positions", mixed, {-inf, 10, 20, inf}, {-inf, 30, inf}, 0.5f, 0.6f},
      {"a NaN origin", translucent, Positions(0, 16, 10, 0), Positions(0, 16, 10, 0), 0.25f, 1, nan, 0},
      {"all outside the buffer", translucent, Positions(2000, 16, 10, 0), Positions(0, 16, 10, 0)},
      {"a negative scale", translucent, Positions(0, 16, 10, 0), Positions(0, 16, 10, 0), -0.25f},
      {"alpha 0", translucent, Positions(0, 16, 10, 0), Positions(0, 16, 10, 0), 0.25f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas grid, plain;
    for (Canvas* canvas : {&grid, &plain}) {
      // The same seed gives both canvases the same random background of eight rectangles.
      std::mt19937 rng(9);
      for (int i = 0; i < 8; ++i) {
        canvas->SetColor(int(rng() % 256), int(rng() % 256), int(rng() % 256));
        canvas->FillRect(float(rng() % W) - 100, float(rng() % H) - 100, float(rng() % 500), float(rng() % 400));
      }
      canvas->SetColor(c.grey, c.grey, c.grey);
      canvas->SetAlpha(c.alpha);
      canvas->SetScale(c.scale, c.scale);
      canvas->SetOrigin(c.originX, c.originY);
      canvas->SetBlend(c.blend);
    }
    DrawInterrupt never;
    // The grid must equal the plain draws, so this draw must run to the end.
    grid.DrawImageGrid(c.image, 0, c.xs, c.ys, never);
    for (float y : c.ys)
      for (float x : c.xs) plain.DrawImage(c.image, 0, x, y);
    // All bytes, alpha included, must be identical.
    EXPECT_EQ(0, std::memcmp(grid.Pixels(), plain.Pixels(), size_t(W) * H * 4));
  }
}

// A grid given up half-way stops at its next row and leaves the state alone.
// Its texels are faint, so no pixel settles and each blends all its copies:
// the work reaches the interrupt's first question within the first rows.
TEST(Canvas, ImageGridsStopWhenTheInterruptSaysSo) {
  const Image translucent = Speckled(256, 256, {3}, 1);
  Canvas canvas;
  canvas.SetBlend(true);
  int questions = 0;
  // The callback answers yes to its first question, so exactly one question may be asked.
  DrawInterrupt stop([&] { return ++questions >= 1; });
  canvas.DrawImageGrid(translucent, 0, Positions(0, 16, 60, 0), Positions(0, 16, 50, 0), stop);
  EXPECT_TRUE(stop.Stopped());
  EXPECT_EQ(1, questions);
}

// Held grids come out as each grid drawn when it came, with the colour,
// alpha and blending of that moment, however many are held and whatever
// other drawing comes between them.
TEST(Canvas, HeldGridsMatchEachGridDrawnWhenItCame) {
  const Image translucent = Speckled(256, 256, {128}, 1);
  const Image mixed = Speckled(96, 80, {0, 1, 60, 128, 254, 255}, 2);
  const Image opaque = Speckled(64, 64, {255}, 3);
  struct Grid {
    const Image& image;
    float x, y;
    int count;
    int grey = 255;
    float alpha = 1;
    bool blend = true;
  };
  struct Case {
    const char* what;
    std::vector<Grid> grids;
    bool fillBetween = false;
  };
  std::vector<Grid> many;
  // There are 300 small grids with offsets cycling through 7 and 5 steps, and two in three use the
  // translucent image.
  for (int i = 0; i < 300; ++i) many.push_back({i % 3 ? translucent : mixed, 100 - float(i % 7) * 16, 80 - float(i % 5) * 16, 3});
  const Case cases[] = {
      {"translucent grids at offsets", {{translucent, -96, -64, 40}, {translucent, -16, -48, 40}, {translucent, 0, 0, 40}}},
      {"each with its own tint, alpha and blending",
       {{mixed, -30, -20, 30, 90, 0.6f}, {translucent, 10, 5, 30, 255, 0.3f, false}, {opaque, -5, -5, 30, 200, 0.5f},
        {mixed, 40, 30, 20, 255, 1}}},
      {"a fill between two grids", {{translucent, 0, 0, 30}, {mixed, 8, 8, 30, 255, 0.7f}}, true},
      {"more grids than one hold keeps", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas held, plain;
    DrawInterrupt never;
    // On `held` only, grids are held from here on. Fills in between still draw in order, and
    // `plain` draws everything at once.
    held.HoldGrids();
    for (Canvas* canvas : {&held, &plain}) {
      canvas->SetColor(30, 60, 90);
      canvas->FillRect(0, 0, W, H);
      canvas->SetScale(0.5f, 0.5f);
      for (size_t i = 0; i < c.grids.size(); ++i) {
        const Grid& g = c.grids[i];
        canvas->SetColor(g.grey, g.grey, g.grey);
        canvas->SetAlpha(g.alpha);
        canvas->SetBlend(g.blend);
        const std::vector<float> xs = Positions(g.x, 16, g.count, 0), ys = Positions(g.y, 16, g.count, 0);
        if (canvas == &held) {
          canvas->DrawImageGrid(g.image, 0, xs, ys, never);
        } else {
          for (float y : ys)
            for (float x : xs) canvas->DrawImage(g.image, 0, x, y);
        }
        if (c.fillBetween && i == 0) {
          canvas->SetColor(250, 10, 10);
          canvas->SetAlpha(0.5f);
          canvas->FillRect(100, 100, 200, 150);
        }
      }
    }
    // Resolving the held grids must give the same bytes as drawing each grid when it came.
    held.ResolveGrids(never);
    EXPECT_EQ(0, std::memcmp(held.Pixels(), plain.Pixels(), size_t(W) * H * 4));
  }
}

// Held grids asked whether they settle every pixel: yes only when they
// cover the buffer and settle each pixel; the settled picture a resolve
// then writes is the one of drawing every grid held, older ones included,
// and a grid held after the answer or a drop voids it.
TEST(Canvas, HeldGridsThatSettleEveryPixelHideWhatIsBeneath) {
  const Image firm = Speckled(64, 64, {200}, 4);  // 16 copies a pixel settle it
  const Image faint = Speckled(64, 64, {3}, 5);   // never settles
  const Image older = Speckled(64, 64, {90, 255}, 6);
  struct Grid {
    const Image* image;
    float x, y;
    int count;
  };
  // At scale 4 the 64-pixel image spans 256 pixels. Sixteen copies 64 apart from -192 reach past
  // 768 and 576, putting 4 by 4 copies on each pixel.
  const Grid kWhole{&firm, -192, -192, 16};  // 256-pixel copies 64 apart over the buffer
  struct Case {
    const char* what;
    std::vector<Grid> before;  // held before the mark
    std::vector<Grid> asked;   // held from the mark on, then asked
    bool settles;
    bool drop;                 // drop the asked ones when they do not settle
    std::vector<Grid> after;   // held after the answer
  };
  const Case cases[] = {
      {"covering and settling, over an older grid", {{&older, 0, 0, 8}}, {kWhole}, true, false, {}},
      {"a grid held after the answer", {{&older, 0, 0, 8}}, {kWhole}, true, false, {{&older, 100, 50, 4}}},
      {"a corner left open", {{&older, 0, 0, 8}}, {{&firm, 8, 0, 16}}, false, true, {{&older, 30, 30, 4}}},
      {"faint: covering, never settling", {}, {{&faint, -192, -192, 16}}, false, true, {kWhole}},
      {"not settling, kept", {{&older, 0, 0, 8}}, {{&faint, -192, -192, 16}}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas held, plain;
    DrawInterrupt never;
    for (Canvas* canvas : {&held, &plain}) {
      canvas->SetColor(30, 60, 90);
      canvas->FillRect(0, 0, W, H);
      canvas->SetColor(200, 180, 255);
      canvas->SetBlend(true);
    }
    auto drawPlain = [&](const Grid& g) {
      const std::vector<float> xs = Positions(g.x, 64, g.count, 0), ys = Positions(g.y, 64, g.count, 0);
      for (float y : ys)
        for (float x : xs) plain.DrawImage(*g.image, 0, x, y);
    };
    auto hold = [&](const Grid& g) {
      held.DrawImageGrid(*g.image, 0, Positions(g.x, 64, g.count, 0), Positions(g.y, 64, g.count, 0), never);
    };
    held.SetScale(4, 4), plain.SetScale(4, 4);
    held.HoldGrids();
    for (const Grid& g : c.before) hold(g), drawPlain(g);
    // The asked grids are those held from this count on. Grids held earlier are outside the
    // question but are still drawn in the final picture.
    const size_t mark = held.HeldGridCount();
    for (const Grid& g : c.asked) hold(g);
    EXPECT_EQ(held.HeldGridsSettleAll(mark, never), c.settles);
    // A dropped set is never drawn on `plain`, and the held count must fall back to the mark.
    // Otherwise `plain` draws the asked grids after the earlier ones.
    if (c.drop && !c.settles) {
      held.DropHeldGrids(mark);
      EXPECT_EQ(held.HeldGridCount(), mark);
    } else {
      for (const Grid& g : c.asked) drawPlain(g);
    }
    // Grids held after the answer are drawn on `plain` too. The resolve must match all of them in
    // order.
    for (const Grid& g : c.after) hold(g), drawPlain(g);
    held.ResolveGrids(never);
    EXPECT_EQ(0, std::memcmp(held.Pixels(), plain.Pixels(), size_t(W) * H * 4));
  }
}
