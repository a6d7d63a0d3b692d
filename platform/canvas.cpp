#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/font.h"

namespace {

// Pixels [first, last) whose centre lies in [start, end), clipped to [0, limit).
// Written so that NaN and infinities fall out as "nothing covered".
struct Span {
  int first = 0;
  int last = 0;
};

bool CoveredSpan(double start, double end, int limit, Span& span) {
  const double first = std::ceil(start - 0.5);
  const double last = std::ceil(end - 0.5);
  if (!(first < limit) || !(last > 0) || !(first < last)) return false;
  span.first = first > 0 ? static_cast<int>(first) : 0;
  span.last = last < limit ? static_cast<int>(last) : limit;
  return true;
}

// Nearest texel of a pixel centre inside a copy of `texels` stretched to `size`.
int NearestTexel(double centre, double start, double size, int texels) {
  const double t = std::floor((centre - start) * texels / size);
  if (!(t >= 0)) return 0;
  if (t >= texels) return texels - 1;
  return static_cast<int>(t);
}

// floor(centre - origin) mod size, never negative.
int TiledTexel(double centre, double origin, int size) {
  double m = std::fmod(std::floor(centre - origin), static_cast<double>(size));
  if (m < 0) m += size;
  return static_cast<int>(m);
}

// texel * colour / 255 rounded to nearest, exact for all byte pairs.
inline uint8_t Modulate(int texel, int colour) { return static_cast<uint8_t>((texel * colour + 127) / 255); }

inline uint8_t Mix(float src, float a, uint8_t dst, float inverse) {
  return static_cast<uint8_t>(src * a + static_cast<float>(dst) * inverse + 0.5f);
}

int ClampByte(int v) { return std::clamp(v, 0, 255); }

// Frame geometry of an image, or false when it cannot be drawn safely.
bool FrameRect(const Image& image, int frame, int& x, int& y, int& w, int& h) {
  w = image.frameWidth > 0 ? image.frameWidth : image.width;
  h = image.frameHeight > 0 ? image.frameHeight : image.height;
  if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0) return false;
  if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return false;
  FrameOrigin(image, frame, x, y);
  return x >= 0 && y >= 0 && x + w <= image.width && y + h <= image.height;
}

// One row of texels onto the buffer: `columns` holds byte offsets into `row`.
template <bool kModulate>
void DrawRow(uint8_t* dst, const uint8_t* row, const int* columns, int count, const float* alphaOf,
             bool blend, int r, int g, int b) {
  for (int i = 0; i < count; ++i, dst += 4) {
    const uint8_t* t = row + columns[i];
    const float a = alphaOf[t[3]];
    if (!(a > 0.0f)) continue;
    const uint8_t sr = kModulate ? Modulate(t[0], r) : t[0];
    const uint8_t sg = kModulate ? Modulate(t[1], g) : t[1];
    const uint8_t sb = kModulate ? Modulate(t[2], b) : t[2];
    if (!blend || a >= 1.0f) {
      dst[0] = sr;
      dst[1] = sg;
      dst[2] = sb;
    } else {
      const float inverse = 1.0f - a;
      dst[0] = Mix(static_cast<float>(sr), a, dst[0], inverse);
      dst[1] = Mix(static_cast<float>(sg), a, dst[1], inverse);
      dst[2] = Mix(static_cast<float>(sb), a, dst[2], inverse);
    }
  }
}

}  // namespace

Canvas::Canvas() : pixels_(static_cast<size_t>(kWidth) * kHeight * 4) { Clear(); }

void Canvas::Clear() {
  std::memset(pixels_.data(), 0, pixels_.size());
  for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

void Canvas::SetColor(int r, int g, int b) {
  r_ = ClampByte(r);
  g_ = ClampByte(g);
  b_ = ClampByte(b);
}

void Canvas::SetAlpha(float alpha) { alpha_ = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; }

void Canvas::SetScale(float sx, float sy) {
  scaleX_ = sx;
  scaleY_ = sy;
}

void Canvas::SetOrigin(float x, float y) {
  originX_ = x;
  originY_ = y;
}

void Canvas::SetBlend(bool on) { blend_ = on; }

uint32_t Canvas::RgbAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * kWidth + x) * 4];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

const float* Canvas::AlphaByTexelAlpha() {
  if (alphaByTexelFor_ != alpha_) {
    for (int i = 0; i < 256; ++i) alphaByTexel_[i] = static_cast<float>(i) / 255.0f * alpha_;
    alphaByTexelFor_ = alpha_;
  }
  return alphaByTexel_;
}

void Canvas::BlendPixel(uint8_t* pixel, float a) {
  if (!blend_ || a >= 1.0f) {
    pixel[0] = static_cast<uint8_t>(r_);
    pixel[1] = static_cast<uint8_t>(g_);
    pixel[2] = static_cast<uint8_t>(b_);
    return;
  }
  const float inverse = 1.0f - a;
  pixel[0] = Mix(static_cast<float>(r_), a, pixel[0], inverse);
  pixel[1] = Mix(static_cast<float>(g_), a, pixel[1], inverse);
  pixel[2] = Mix(static_cast<float>(b_), a, pixel[2], inverse);
}

void Canvas::FillRect(float x, float y, float w, float h) {
  FillArea(static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
           static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_);
}

void Canvas::FillArea(double left, double top, double width, double height) {
  Span xs, ys;
  if (!CoveredSpan(left, left + width, kWidth, xs) || !CoveredSpan(top, top + height, kHeight, ys)) return;
  const float a = alpha_;
  if (!(a > 0.0f)) return;
  const int count = xs.last - xs.first;
  if (!blend_ || a >= 1.0f) {
    for (int py = ys.first; py < ys.last; ++py) {
      uint8_t* p = &pixels_[(static_cast<size_t>(py) * kWidth + xs.first) * 4];
      for (int i = 0; i < count; ++i, p += 4) {
        p[0] = static_cast<uint8_t>(r_);
        p[1] = static_cast<uint8_t>(g_);
        p[2] = static_cast<uint8_t>(b_);
      }
    }
    return;
  }
  const float inverse = 1.0f - a;
  const float sr = static_cast<float>(r_), sg = static_cast<float>(g_), sb = static_cast<float>(b_);
  for (int py = ys.first; py < ys.last; ++py) {
    uint8_t* p = &pixels_[(static_cast<size_t>(py) * kWidth + xs.first) * 4];
    for (int i = 0; i < count; ++i, p += 4) {
      p[0] = Mix(sr, a, p[0], inverse);
      p[1] = Mix(sg, a, p[1], inverse);
      p[2] = Mix(sb, a, p[2], inverse);
    }
  }
}

void Canvas::DrawImage(const Image& image, int frame, float x, float y) {
  const int w = image.frameWidth > 0 ? image.frameWidth : image.width;
  const int h = image.frameHeight > 0 ? image.frameHeight : image.height;
  DrawFrameArea(image, frame, static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
                static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_);
}

void Canvas::DrawImageStretched(const Image& image, int frame, float x, float y, float w, float h) {
  DrawFrameArea(image, frame, static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
                static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_);
}

void Canvas::DrawFrameArea(const Image& image, int frame, double left, double top, double width,
                           double height) {
  int fx, fy, fw, fh;
  if (!FrameRect(image, frame, fx, fy, fw, fh)) return;
  Span xs, ys;
  if (!CoveredSpan(left, left + width, kWidth, xs) || !CoveredSpan(top, top + height, kHeight, ys)) return;
  if (!(alpha_ > 0.0f)) return;

  // Texel columns are the same for every row: work them out once.
  int columns[kWidth];
  const int count = xs.last - xs.first;
  for (int i = 0; i < count; ++i)
    columns[i] = (fx + NearestTexel(xs.first + i + 0.5, left, width, fw)) * 4;

  const float* alphaOf = AlphaByTexelAlpha();
  const bool modulate = r_ != 255 || g_ != 255 || b_ != 255;
  for (int py = ys.first; py < ys.last; ++py) {
    const int ty = fy + NearestTexel(py + 0.5, top, height, fh);
    const uint8_t* row = image.PixelAt(0, ty);
    uint8_t* dst = &pixels_[(static_cast<size_t>(py) * kWidth + xs.first) * 4];
    if (modulate)
      DrawRow<true>(dst, row, columns, count, alphaOf, blend_, r_, g_, b_);
    else
      DrawRow<false>(dst, row, columns, count, alphaOf, blend_, r_, g_, b_);
  }
}

void Canvas::DrawTiled(const Image& image) {
  int fx, fy, fw, fh;
  if (!FrameRect(image, 0, fx, fy, fw, fh)) return;
  if (!std::isfinite(originX_) || !std::isfinite(originY_)) return;
  if (!(alpha_ > 0.0f)) return;

  int columns[kWidth];
  for (int px = 0; px < kWidth; ++px) columns[px] = (fx + TiledTexel(px + 0.5, originX_, fw)) * 4;

  const float* alphaOf = AlphaByTexelAlpha();
  const bool modulate = r_ != 255 || g_ != 255 || b_ != 255;
  for (int py = 0; py < kHeight; ++py) {
    const uint8_t* row = image.PixelAt(0, fy + TiledTexel(py + 0.5, originY_, fh));
    uint8_t* dst = &pixels_[static_cast<size_t>(py) * kWidth * 4];
    if (modulate)
      DrawRow<true>(dst, row, columns, kWidth, alphaOf, blend_, r_, g_, b_);
    else
      DrawRow<false>(dst, row, columns, kWidth, alphaOf, blend_, r_, g_, b_);
  }
}

void Canvas::DrawLine(float x1, float y1, float x2, float y2) {
  if (!(alpha_ > 0.0f)) return;
  const double ends[4] = {std::floor(static_cast<double>(x1) + originX_),
                          std::floor(static_cast<double>(y1) + originY_),
                          std::floor(static_cast<double>(x2) + originX_),
                          std::floor(static_cast<double>(y2) + originY_)};
  // Beyond +-2^40 nothing the editor draws is meaningful and the exact
  // arithmetic below would no longer fit; such lines are dropped.
  constexpr double kLimit = 1099511627776.0;
  for (double v : ends)
    if (!(std::fabs(v) <= kLimit)) return;

  int64_t ax = static_cast<int64_t>(ends[0]), ay = static_cast<int64_t>(ends[1]);
  int64_t bx = static_cast<int64_t>(ends[2]), by = static_cast<int64_t>(ends[3]);
  const bool xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
  // Work along the major axis as "u", with v the minor one, from lower u up.
  if (!xMajor) {
    std::swap(ax, ay);
    std::swap(bx, by);
  }
  if (bx < ax) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int64_t du = bx - ax;
  const int64_t dv = std::llabs(by - ay);
  const int64_t stepV = by >= ay ? 1 : -1;
  const int64_t uLimit = xMajor ? kWidth : kHeight;
  const int64_t vLimit = xMajor ? kHeight : kWidth;

  // Only steps whose u lies in the buffer can show.
  const int64_t first = std::max<int64_t>(0, -ax);
  const int64_t last = std::min<int64_t>(du, uLimit - 1 - ax);
  const float a = alpha_;
  for (int64_t i = first; i <= last; ++i) {
    // v = round(i * dv / du), ties rounding up; exact in 128 bits.
    int64_t offset = 0;
    if (du > 0) {
      __extension__ using Wide = __int128;
      offset = static_cast<int64_t>((Wide{2} * i * dv + du) / (Wide{2} * du));
    }
    const int64_t u = ax + i;
    const int64_t v = ay + stepV * offset;
    if (v < 0 || v >= vLimit) continue;
    const int px = static_cast<int>(xMajor ? u : v);
    const int py = static_cast<int>(xMajor ? v : u);
    BlendPixel(&pixels_[(static_cast<size_t>(py) * kWidth + px) * 4], a);
  }
}

void Canvas::DrawText(float x, float y, std::string_view text) {
  const double left = static_cast<double>(x) + originX_;
  const double top = static_cast<double>(y) + originY_;
  const double sx = scaleX_, sy = scaleY_;
  int pen = 0;
  for (char ch : text) {
    const uint8_t* rows = GlyphRows(static_cast<unsigned char>(ch));
    if (rows == nullptr) continue;
    for (int r = 0; r < kGlyphHeight; ++r) {
      if (rows[r] == 0) continue;
      for (int c = 0; c < kGlyphWidth; ++c)
        if (rows[r] & (0x80 >> c)) FillArea(left + (pen + c) * sx, top + r * sy, sx, sy);
    }
    pen += kGlyphWidth;
  }
}

int Canvas::TextWidth(std::string_view text) {
  int width = 0;
  for (char ch : text)
    if (GlyphRows(static_cast<unsigned char>(ch)) != nullptr) width += kGlyphWidth;
  return width;
}
