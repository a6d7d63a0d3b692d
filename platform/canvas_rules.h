// The canvas's placing, sampling and blending rules (canvas.h states them),
// shared by the files that draw into its buffer. Inside the canvas only:
// everything else draws through Canvas.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/image.h"

namespace kelmar::canvas_rules {

// ceil(v) clamped to [0, limit]; NaN gives 0. Clamping first lets a plain
// conversion stand in for ceil, which matters in the per-rectangle setup.
inline int ClampedCeil(double v, int limit) {
  if (!(v > 0)) return 0;
  if (v >= limit) return limit;
  const int i = static_cast<int>(v);
  return i + (i < v ? 1 : 0);
}

// Pixels [first, last) whose centre lies in [start, end), clipped to [0, limit).
struct Span {
  int first = 0;
  int last = 0;
};

inline bool CoveredSpan(double start, double end, int limit, Span& span) {
  if (std::isnan(start) || std::isnan(end)) return false;
  span.first = ClampedCeil(start - 0.5, limit);
  span.last = ClampedCeil(end - 0.5, limit);
  return span.first < span.last;
}

// floor((centre - start) * texels / size) clamped to the texels; below zero
// and NaN clamp to 0, so truncation serves as floor.
inline int NearestTexel(double centre, double start, double size, int texels) {
  const double t = (centre - start) * texels / size;
  if (!(t >= 0)) return 0;
  if (t >= texels) return texels - 1;
  return static_cast<int>(t);
}

// Frame geometry of an image, or false when it cannot be drawn safely.
inline bool FrameRect(const Image& image, int frame, int& x, int& y, int& w, int& h) {
  w = FrameWidth(image);
  h = FrameHeight(image);
  if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0) return false;
  if (image.width > (1 << 28)) return false;  // texel byte offsets are ints
  if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return false;
  FrameOrigin(image, frame, x, y);
  return x >= 0 && y >= 0 && x + w <= image.width && y + h <= image.height;
}

// texel * colour / 255 rounded to nearest, exact for all byte pairs.
inline uint8_t Modulate(int texel, int colour) { return static_cast<uint8_t>((texel * colour + 127) / 255); }

// floor(srcTimesA + dstTimesInverse + 0.5); the sum is never negative, so the
// conversion floors.
inline uint8_t Mix(float srcTimesA, float dstTimesInverse) {
  return static_cast<uint8_t>(srcTimesA + dstTimesInverse + 0.5f);
}

// What an image draw blends with: the canvas's alpha tables, colour and mode.
struct RowPaint {
  const float* byTexelAlpha;  // a for each texel alpha
  const float* timesAlpha;    // v * alpha: texels of alpha 255 have a == alpha
  const float* timesInverse;  // v * (1 - alpha)
  bool opaque;                // texels of alpha 255 replace the pixel
  bool blend;
  int r, g, b;
};

// One texel (4 bytes at `texel`) onto one buffer pixel (4 bytes at `dst`).
// Pixels are read and written whole, the alpha byte passing through: three
// byte loads and stores per pixel cost far more than one of each. Callers in
// a loop pass a local copy of the paint, so that the byte stores cannot
// alias it and force a reload for every pixel.
template <bool kModulate, bool kOpaque>
inline void BlendTexel(uint8_t* dst, const uint8_t* texel, const RowPaint& paint) {
  uint8_t t[4];
  std::memcpy(t, texel, 4);
  const uint8_t texelAlpha = t[3];
  if (texelAlpha == 0) return;
  if (kModulate) t[0] = Modulate(t[0], paint.r), t[1] = Modulate(t[1], paint.g), t[2] = Modulate(t[2], paint.b);
  if (texelAlpha == 255 && kOpaque) {
    // The texel's own alpha byte is 255, as every buffer alpha byte is.
    std::memcpy(dst, t, 4);
    return;
  }
  uint8_t d[4];
  std::memcpy(d, dst, 4);
  if (texelAlpha == 255) {
    d[0] = Mix(paint.timesAlpha[t[0]], paint.timesInverse[d[0]]);
    d[1] = Mix(paint.timesAlpha[t[1]], paint.timesInverse[d[1]]);
    d[2] = Mix(paint.timesAlpha[t[2]], paint.timesInverse[d[2]]);
  } else {
    const float a = paint.byTexelAlpha[texelAlpha];
    if (!(a > 0.0f)) return;
    if (!paint.blend || a >= 1.0f) {
      d[0] = t[0], d[1] = t[1], d[2] = t[2];
    } else {
      const float inverse = 1.0f - a;
      d[0] = Mix(static_cast<float>(t[0]) * a, static_cast<float>(d[0]) * inverse);
      d[1] = Mix(static_cast<float>(t[1]) * a, static_cast<float>(d[1]) * inverse);
      d[2] = Mix(static_cast<float>(t[2]) * a, static_cast<float>(d[2]) * inverse);
    }
  }
  std::memcpy(dst, d, 4);
}

// One row of texels onto the buffer: `columns` holds byte offsets into `row`.
template <bool kModulate, bool kOpaque>
void DrawRow(uint8_t* dst, const uint8_t* row, const int* columns, int count, const RowPaint& paint) {
  const RowPaint local = paint;
  for (int i = 0; i < count; ++i, dst += 4) BlendTexel<kModulate, kOpaque>(dst, row + columns[i], local);
}

using RowFunction = void (*)(uint8_t*, const uint8_t*, const int*, int, const RowPaint&);

inline RowFunction ChooseRow(const RowPaint& paint) {
  if (paint.r != 255 || paint.g != 255 || paint.b != 255)
    return paint.opaque ? DrawRow<true, true> : DrawRow<true, false>;
  return paint.opaque ? DrawRow<false, true> : DrawRow<false, false>;
}

}  // namespace kelmar::canvas_rules
