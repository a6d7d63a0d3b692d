// The software canvas every frame is drawn into: RGBA 768 x 576.
//
// Semantics (tests rely on them):
// - A filled rectangle or stretched image at (x, y) of size (w, h), after origin
//   and scale, covers the pixels whose centre lies in [x, x+w) x [y, y+h),
//   clipped to the buffer. Negative sizes cover nothing.
// - Images are sampled at the nearest texel: floor((centre - x) * texW / w),
//   clamped to the image.
// - Images: rgb = texel.rgb * colour / 255, a = texel.a / 255 * alpha.
//   Rectangles, lines and text use colour and alpha directly.
// - Blend on: out = round(src * a + dst * (1 - a)) per channel; blend off:
//   out = src. Alpha 0 leaves the pixel unchanged. The buffer stays opaque.
// - Lines: Bresenham between the pixels containing the two end points (floor
//   of each coordinate after the origin), both end pixels included.
// - The tiled background repeats an image at its own size, scale ignored.
// - Text: the built-in 8 x 16 font, codes 32-127; other codes draw nothing.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/image.h"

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

 private:
  std::vector<uint8_t> pixels_;
  int r_ = 255, g_ = 255, b_ = 255;
  float alpha_ = 1.0f;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  float originX_ = 0.0f, originY_ = 0.0f;
  bool blend_ = false;
};
