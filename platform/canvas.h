// The software canvas every frame is drawn into: RGBA 768 x 576.
//
// Semantics (tests rely on them; all geometry in double, blending in float):
// - Positions are offset by the origin; sizes are multiplied by the scale
//   about the drawing point. A filled rectangle or image at (x, y) of size
//   (w, h) after that covers the pixels whose centre (px + 0.5, py + 0.5) lies
//   in [x, x+w) x [y, y+h), clipped to the buffer. Negative or zero sizes (a
//   negative scale included) and non-finite positions cover nothing.
// - Images are sampled at the nearest texel: floor((centre - x) * texW / w),
//   clamped to the frame.
// - Images: src.rgb = (texel.rgb * colour + 127) / 255 in integers (the
//   product rounded to nearest); a = texel.a / 255.0f * alpha.
//   Rectangles, lines and text use colour and alpha (a = alpha) directly.
// - Alpha is a float kept within [0, 1] (NaN counts as 0).
// - a == 0 leaves the pixel unchanged. Otherwise, blend off: out = src; blend
//   on: out = floor(float(src) * a + float(dst) * (1.0f - a) + 0.5f) for each
//   of r, g, b. The buffer's alpha bytes stay 255.
// - Lines ignore the scale: Bresenham between the pixels containing the two
//   end points (floor of each coordinate after the origin), both end pixels
//   included. Along the major axis the minor coordinate is the exact one
//   rounded to nearest, ties toward the end with the larger major coordinate,
//   so a line covers the same pixels whichever way it is drawn. A line with
//   an end beyond +-2^40 pixels is not drawn.
// - The tiled background shows at pixel (px, py) the texel
//   (floor(px + 0.5 - originX) mod w, floor(py + 0.5 - originY) mod h) of
//   frame 0 (w x h its size): copies at originX + k*w, originY + j*h for all
//   integers k, j, the scale ignored.
// - Text: the built-in 8 x 16 font, codes 32-127; other codes draw nothing and
//   take no width. Glyph pixel (c, r) of the n-th drawn character is a filled
//   rectangle at (x + (8n + c) * scaleX, y + r * scaleY) of size
//   (scaleX, scaleY), so at scale 1 exactly one buffer pixel.
// - A clipped image draw is the plain draw with the same geometry and
//   sampling, except that only pixels inside the clip rectangle (buffer
//   pixels, the origin not applied) are written.
// - A grid of image copies leaves the pixels of the plain draws one after
//   another: DrawImage at (xs[c], ys[r]) for every r in order and, within
//   it, every c in order.
// - Putting pixels copies bytes into buffer pixels as they are: no origin,
//   scale, colour, alpha or blend; the alpha bytes stay 255.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace kelmar {

class DrawInterrupt;
class GridBatch;

// Copy positions along one axis, as a canvas holding grids keeps them:
// first + i * step when that gives every one of them exactly, else listed.
struct GridPositions {
  float first = 0, step = 0;
  size_t count = 0;
  std::vector<float> list;
  float operator[](size_t i) const {
    return list.empty() ? static_cast<float>(static_cast<double>(first) + static_cast<double>(i) * step) : list[i];
  }
  size_t size() const { return count; }
};

// Buffer pixels [left, right) x [top, bottom); empty when right <= left or
// bottom <= top.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class Canvas {
 public:
  static constexpr int kWidth = 768;
  static constexpr int kHeight = 576;

  Canvas();

  // Fills the buffer with opaque black; the drawing state is left as it is.
  void Clear();

  // Drawing state; stays in force until set again.
  void SetColor(int r, int g, int b);
  void SetAlpha(float alpha);
  void SetScale(float sx, float sy);
  void SetOrigin(float x, float y);
  void SetBlend(bool on);

  int ColorR() const { return r_; }
  int ColorG() const { return g_; }
  int ColorB() const { return b_; }
  float Alpha() const { return alpha_; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  float OriginX() const { return originX_; }
  float OriginY() const { return originY_; }
  bool Blend() const { return blend_; }

  // Frame `frame` of the image at its own size times the scale, top-left at (x, y).
  void DrawImage(const Image& image, int frame, float x, float y);
  // DrawImage writing only the pixels inside `clip`; the rest stay as they are.
  void DrawImageClipped(const Image& image, int frame, float x, float y, const PixelRect& clip);
  // DrawImage at (xs[c], ys[r]) for every r and c, rows in order and, in
  // each, columns in order; neither list may decrease (else the copies are
  // drawn one by one). A pixel under many copies is worked out from its
  // topmost copy down and costs the copies it takes to settle (see
  // canvas_grid.cpp), not all of them. `stop` hears of the work.
  void DrawImageGrid(const Image& image, int frame, std::span<const float> xs, std::span<const float> ys,
                     DrawInterrupt& stop);
  // The same with the positions as GridPositions gives them; a step must
  // not be negative.
  void DrawImageGrid(const Image& image, int frame, const GridPositions& xs, const GridPositions& ys,
                     DrawInterrupt& stop);
  // From HoldGrids on, DrawImageGrid keeps its copies, with the colour,
  // alpha and blending in force, instead of drawing them; ResolveGrids draws
  // all kept grids together, each pixel from the newest grid's topmost copy
  // down, and ends the hold. The pixels are those of drawing each grid when
  // it came. Any other drawing resolves the kept grids first; the buffer and
  // RgbAt show them only once resolved. The image must outlive the hold.
  void HoldGrids();
  void ResolveGrids(DrawInterrupt& stop);
  // Grids held so far; a mark for the two calls below.
  size_t HeldGridCount() const { return held_.size(); }
  // Whether the grids held from mark `from` on (at most a batch of 256)
  // settle every pixel of the buffer: their copies alone turn black and
  // white into the same colour, so nothing drawn beneath them shows. False
  // too when `stop` says stop. Draws nothing; when true, the colours are
  // kept, and a resolve with no grid held since writes them.
  bool HeldGridsSettleAll(size_t from, DrawInterrupt& stop);
  // Forgets the grids held from mark `from` on, undrawn.
  void DropHeldGrids(size_t from);
  // Frame `frame` stretched into a w x h rectangle (times the scale) at (x, y).
  void DrawImageStretched(const Image& image, int frame, float x, float y, float w, float h);
  // Frame 0 repeated edge to edge over the whole buffer, one copy at every
  // multiple of its size after the origin; the scale is ignored.
  void DrawTiled(const Image& image);
  void FillRect(float x, float y, float w, float h);
  void DrawLine(float x1, float y1, float x2, float y2);
  void DrawText(float x, float y, std::string_view text);
  // 8 pixels for every character from 32 to 127, nothing for the others.
  static int TextWidth(std::string_view text);

  // RGBA bytes, row by row, kWidth * kHeight * 4.
  const uint8_t* Pixels() const { return pixels_.data(); }
  // One pixel as 0xRRGGBB (the alpha byte is always 255).
  uint32_t RgbAt(int x, int y) const;
  // Copies RGBA bytes into the buffer pixels of `rect` that lie in the
  // buffer: `rgba` holds the whole rectangle row by row, `rowBytes` apart,
  // starting at (rect.left, rect.top). Only r, g and b are taken.
  void PutPixels(const PixelRect& rect, const uint8_t* rgba, size_t rowBytes);

 private:
  std::vector<uint8_t> pixels_;
  int r_ = 255, g_ = 255, b_ = 255;
  float alpha_ = 1.0f;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  float originX_ = 0.0f, originY_ = 0.0f;
  bool blend_ = false;

  // Fills [left, left+width) x [top, top+height) in buffer coordinates.
  void FillArea(double left, double top, double width, double height);
  void DrawFrameArea(const Image& image, int frame, double left, double top, double width, double height,
                     const PixelRect& clip = {0, 0, kWidth, kHeight});
  void BlendPixel(uint8_t* pixel, float a);

  // Products the blend formula needs for the current alpha, rebuilt lazily
  // when the alpha changes: a for each texel alpha, v * a and v * (1 - a).
  struct AlphaTables {
    float alpha = -1.0f;
    float byTexelAlpha[256];
    float timesAlpha[256];
    float timesInverse[256];
  };
  const AlphaTables& Tables();
  AlphaTables tables_;

  // Texel index times stride, plus offset, for `count` pixels from `first`
  // along one axis; reused while the copy's sub-pixel phase stays the same.
  // A few are kept per axis, since a map cell draws several kinds of quad
  // (texture, outline frame, sector copy) in turn.
  struct TexelCache {
    bool valid = false;
    double phase = 0, size = 0;
    int texels = 0, offset = 0, stride = 0, count = 0;
    int index[kWidth > kHeight ? kWidth : kHeight];
  };
  struct TexelCaches {
    static constexpr int kEntries = 4;
    TexelCache entry[kEntries];
    int next = 0;  // the entry replaced next
  };
  const int* Texels(TexelCaches& caches, double start, double size, int texels, int offset, int stride,
                    int first, int count);
  TexelCaches columnCaches_, rowCaches_;

  // What DrawImageGrid was asked while grids are held (canvas_grid.cpp).
  struct HeldGrid {
    const Image* image = nullptr;
    int frame = 0;
    GridPositions xs, ys;
    double originX = 0, originY = 0, width = 0, height = 0;  // the copies' size, scaled
    float alpha = 1.0f;
    bool blend = false;
    int r = 255, g = 255, b = 255;
    PixelRect box;  // every pixel its copies can cover
  };
  friend class GridBatch;
  bool holding_ = false;
  std::vector<HeldGrid> held_;
  size_t heldBytes_ = 0;
  // The held count when HeldGridsSettleAll said yes, with every pixel's
  // settled colour; SIZE_MAX once grids are dropped or resolved since. A
  // grid held since changes the count, which voids it too.
  size_t settledAllAt_ = SIZE_MAX;
  std::vector<uint8_t> settledColours_;
  void ResolveHeld(DrawInterrupt& stop);
  void ResolveBeforeDrawing();
  static size_t HeldBytes(const HeldGrid& grid);
  static void FillTables(AlphaTables& tables, float alpha);
};

}  // namespace kelmar
