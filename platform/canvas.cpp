#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/canvas_rules.h"
#include "platform/font.h"

namespace kelmar {

namespace {

using namespace canvas_rules;

// floor(centre - origin) mod size, never negative.
int TiledTexel(double centre, double origin, int size) {
  double m = std::fmod(std::floor(centre - origin), static_cast<double>(size));
  if (m < 0) m += size;
  return static_cast<int>(m);
}

// a - b, and whether that difference is exact (the TwoSum error term is 0).
bool ExactDifference(double a, double b, double& difference) {
  const double s = a - b;
  const double bb = s - a;
  const double error = (a - (s - bb)) + (-b - bb);
  difference = s;
  return error == 0 && std::isfinite(s);
}

int ClampByte(int v) { return std::clamp(v, 0, 255); }

// The colour and alpha of a rectangle fill, worked out once for many fills.
struct FillPaint {
  bool replace = true;                  // blend off or alpha 1: the colour replaces the pixel
  uint8_t r = 0, g = 0, b = 0;
  float sr = 0, sg = 0, sb = 0;         // colour times alpha
  const float* timesInverse = nullptr;  // v * (1 - alpha)
};

// `timesAlpha` and `timesInverse` are read only when blending.
FillPaint MakeFill(bool replace, int r, int g, int b, const float* timesAlpha, const float* timesInverse) {
  FillPaint paint;
  paint.replace = replace;
  paint.r = static_cast<uint8_t>(r), paint.g = static_cast<uint8_t>(g), paint.b = static_cast<uint8_t>(b);
  if (!replace) {
    paint.sr = timesAlpha[paint.r], paint.sg = timesAlpha[paint.g], paint.sb = timesAlpha[paint.b];
    paint.timesInverse = timesInverse;
  }
  return paint;
}

// One pixel of a fill; the alpha byte stays as it is (255).
inline void FillPixel(uint8_t* p, const FillPaint& paint) {
  if (paint.replace) {
    p[0] = paint.r, p[1] = paint.g, p[2] = paint.b;
    return;
  }
  uint8_t d[4];
  std::memcpy(d, p, 4);
  d[0] = Mix(paint.sr, paint.timesInverse[d[0]]);
  d[1] = Mix(paint.sg, paint.timesInverse[d[1]]);
  d[2] = Mix(paint.sb, paint.timesInverse[d[2]]);
  std::memcpy(p, d, 4);
}

void FillSpans(uint8_t* pixels, Span xs, Span ys, const FillPaint& paint) {
  const int count = xs.last - xs.first;
  if (paint.replace) {
    // Alpha 255 as every buffer alpha byte is, so whole pixels can be written.
    const uint8_t colour[4] = {paint.r, paint.g, paint.b, 255};
    for (int py = ys.first; py < ys.last; ++py) {
      uint8_t* p = pixels + (static_cast<size_t>(py) * Canvas::kWidth + xs.first) * 4;
      for (int i = 0; i < count; ++i, p += 4) std::memcpy(p, colour, 4);
    }
    return;
  }
  for (int py = ys.first; py < ys.last; ++py) {
    uint8_t* p = pixels + (static_cast<size_t>(py) * Canvas::kWidth + xs.first) * 4;
    for (int i = 0; i < count; ++i, p += 4) FillPixel(p, paint);
  }
}


}  // namespace

Canvas::Canvas() : pixels_(static_cast<size_t>(kWidth) * kHeight * 4) { Clear(); }

void Canvas::Clear() {
  // Kept grids would be painted over whole.
  held_.clear();
  heldBytes_ = 0;
  settledAllAt_ = SIZE_MAX;
  // One pass of whole pixels: r, g, b 0 and alpha 255, in byte order.
  constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
  uint32_t black;
  std::memcpy(&black, kBlack, 4);
  uint8_t* p = pixels_.data();
  for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(p + i, &black, 4);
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

void Canvas::PutPixels(const PixelRect& rect, const uint8_t* rgba, size_t rowBytes) {
  ResolveBeforeDrawing();
  const int left = std::max(rect.left, 0), right = std::min(rect.right, kWidth);
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, kHeight);
  for (int y = top; y < bottom; ++y) {
    const uint8_t* from = rgba + static_cast<size_t>(y - rect.top) * rowBytes + static_cast<size_t>(left - rect.left) * 4;
    uint8_t* to = &pixels_[(static_cast<size_t>(y) * kWidth + left) * 4];
    for (int x = left; x < right; ++x, from += 4, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

void Canvas::FillTables(AlphaTables& tables, float alpha) {
  const float inverse = 1.0f - alpha;
  for (int i = 0; i < 256; ++i) {
    const float v = static_cast<float>(i);
    tables.byTexelAlpha[i] = v / 255.0f * alpha;
    tables.timesAlpha[i] = v * alpha;
    tables.timesInverse[i] = v * inverse;
  }
  tables.alpha = alpha;
}

const Canvas::AlphaTables& Canvas::Tables() {
  if (tables_.alpha != alpha_) FillTables(tables_, alpha_);
  return tables_;
}

void Canvas::BlendPixel(uint8_t* pixel, float a) {
  if (!blend_ || a >= 1.0f) {
    pixel[0] = static_cast<uint8_t>(r_);
    pixel[1] = static_cast<uint8_t>(g_);
    pixel[2] = static_cast<uint8_t>(b_);
    return;
  }
  const float inverse = 1.0f - a;
  pixel[0] = Mix(static_cast<float>(r_) * a, static_cast<float>(pixel[0]) * inverse);
  pixel[1] = Mix(static_cast<float>(g_) * a, static_cast<float>(pixel[1]) * inverse);
  pixel[2] = Mix(static_cast<float>(b_) * a, static_cast<float>(pixel[2]) * inverse);
}

void Canvas::FillRect(float x, float y, float w, float h) {
  ResolveBeforeDrawing();
  FillArea(static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
           static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_);
}

void Canvas::FillArea(double left, double top, double width, double height) {
  Span xs, ys;
  if (!CoveredSpan(left, left + width, kWidth, xs) || !CoveredSpan(top, top + height, kHeight, ys)) return;
  if (!(alpha_ > 0.0f)) return;
  const bool replace = !blend_ || alpha_ >= 1.0f;
  const AlphaTables* tables = replace ? nullptr : &Tables();
  FillSpans(pixels_.data(), xs, ys,
            MakeFill(replace, r_, g_, b_, tables ? tables->timesAlpha : nullptr, tables ? tables->timesInverse : nullptr));
}

void Canvas::DrawImage(const Image& image, int frame, float x, float y) {
  ResolveBeforeDrawing();
  const int w = FrameWidth(image);
  const int h = FrameHeight(image);
  DrawFrameArea(image, frame, static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
                static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_);
}

void Canvas::DrawImageClipped(const Image& image, int frame, float x, float y, const PixelRect& clip) {
  ResolveBeforeDrawing();
  const int w = FrameWidth(image);
  const int h = FrameHeight(image);
  DrawFrameArea(image, frame, static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
                static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_, clip);
}

void Canvas::DrawImageStretched(const Image& image, int frame, float x, float y, float w, float h) {
  ResolveBeforeDrawing();
  DrawFrameArea(image, frame, static_cast<double>(x) + originX_, static_cast<double>(y) + originY_,
                static_cast<double>(w) * scaleX_, static_cast<double>(h) * scaleY_);
}

// When `start` lies an exact distance (the phase) from the first pixel, the
// texel of pixel first + i is floor((i + 0.5 - phase) * texels / size): the
// same real number as the definition's, so the same double. Copies at the
// same phase, such as every grid-aligned quad, then share the indices and
// skip the divisions.
const int* Canvas::Texels(TexelCaches& caches, double start, double size, int texels, int offset, int stride,
                          int first, int count) {
  double phase;
  const bool shareable = ExactDifference(start, first, phase);
  if (shareable)
    for (const TexelCache& cache : caches.entry)
      if (cache.valid && cache.phase == phase && cache.size == size && cache.texels == texels &&
          cache.offset == offset && cache.stride == stride && cache.count == count)
        return cache.index;
  TexelCache& cache = caches.entry[caches.next];
  caches.next = (caches.next + 1) % TexelCaches::kEntries;
  for (int i = 0; i < count; ++i) cache.index[i] = (offset + NearestTexel(first + i + 0.5, start, size, texels)) * stride;
  cache.valid = shareable;
  cache.phase = phase, cache.size = size, cache.texels = texels;
  cache.offset = offset, cache.stride = stride, cache.count = count;
  return cache.index;
}

void Canvas::DrawFrameArea(const Image& image, int frame, double left, double top, double width, double height,
                           const PixelRect& clip) {
  int fx, fy, fw, fh;
  if (!FrameRect(image, frame, fx, fy, fw, fh)) return;
  Span xs, ys;
  if (!CoveredSpan(left, left + width, kWidth, xs) || !CoveredSpan(top, top + height, kHeight, ys)) return;
  // Clipping moves only the first and last pixel; the texels still follow
  // the whole copy's position and size.
  xs.first = std::max(xs.first, clip.left), xs.last = std::min(xs.last, clip.right);
  ys.first = std::max(ys.first, clip.top), ys.last = std::min(ys.last, clip.bottom);
  if (xs.first >= xs.last || ys.first >= ys.last) return;
  if (!(alpha_ > 0.0f)) return;

  const int count = xs.last - xs.first;
  const int* columns = Texels(columnCaches_, left, width, fw, fx, 4, xs.first, count);
  const int* rows = Texels(rowCaches_, top, height, fh, fy, 1, ys.first, ys.last - ys.first);
  const AlphaTables& tables = Tables();
  const RowPaint paint{tables.byTexelAlpha, tables.timesAlpha, tables.timesInverse, !blend_ || alpha_ >= 1.0f,
                       blend_, r_, g_, b_};
  const RowFunction drawRow = ChooseRow(paint);
  for (int py = ys.first; py < ys.last; ++py)
    drawRow(&pixels_[(static_cast<size_t>(py) * kWidth + xs.first) * 4], image.PixelAt(0, rows[py - ys.first]),
            columns, count, paint);
}

void Canvas::DrawTiled(const Image& image) {
  ResolveBeforeDrawing();
  int fx, fy, fw, fh;
  if (!FrameRect(image, 0, fx, fy, fw, fh)) return;
  if (!std::isfinite(originX_) || !std::isfinite(originY_)) return;
  if (!(alpha_ > 0.0f)) return;

  int columns[kWidth];
  for (int px = 0; px < kWidth; ++px) columns[px] = (fx + TiledTexel(px + 0.5, originX_, fw)) * 4;
  const AlphaTables& tables = Tables();
  const RowPaint paint{tables.byTexelAlpha, tables.timesAlpha, tables.timesInverse, !blend_ || alpha_ >= 1.0f,
                       blend_, r_, g_, b_};
  const RowFunction drawRow = ChooseRow(paint);
  for (int py = 0; py < kHeight; ++py) {
    const uint8_t* row = image.PixelAt(0, fy + TiledTexel(py + 0.5, originY_, fh));
    drawRow(&pixels_[static_cast<size_t>(py) * kWidth * 4], row, columns, kWidth, paint);
  }
}

void Canvas::DrawLine(float x1, float y1, float x2, float y2) {
  ResolveBeforeDrawing();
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
  // Walk the major axis as u, the minor one as v, from the lower u up.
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
    BlendPixel(&pixels_[(static_cast<size_t>(py) * kWidth + px) * 4], alpha_);
  }
}

void Canvas::DrawText(float x, float y, std::string_view text) {
  ResolveBeforeDrawing();
  if (!(alpha_ > 0.0f)) return;
  const double left = static_cast<double>(x) + originX_;
  const double top = static_cast<double>(y) + originY_;
  const double sx = scaleX_, sy = scaleY_;
  // Every glyph pixel is FillArea(left + (pen + c) * sx, top + r * sy, sx,
  // sy) in turn. Its rows are the same for every glyph and its columns for
  // every row, so the spans are worked out once, from the same doubles, and
  // the fills keep their order.
  Span rowSpans[kGlyphHeight];
  bool rowShown[kGlyphHeight];
  bool anyRow = false;
  for (int r = 0; r < kGlyphHeight; ++r) {
    const double rowTop = top + r * sy;
    rowShown[r] = CoveredSpan(rowTop, rowTop + sy, kHeight, rowSpans[r]);
    anyRow = anyRow || rowShown[r];
  }
  if (!anyRow) return;
  const bool replace = !blend_ || alpha_ >= 1.0f;
  const AlphaTables* tables = replace ? nullptr : &Tables();
  const FillPaint paint =
      MakeFill(replace, r_, g_, b_, tables ? tables->timesAlpha : nullptr, tables ? tables->timesInverse : nullptr);
  int pen = 0;
  for (char ch : text) {
    const uint8_t* rows = GlyphRows(static_cast<unsigned char>(ch));
    if (rows == nullptr) continue;
    Span columnSpans[kGlyphWidth];
    uint8_t columnsShown = 0;  // bit 0x80 >> c for column c, as in the glyph rows
    for (int c = 0; c < kGlyphWidth; ++c) {
      const double columnLeft = left + (pen + c) * sx;
      if (CoveredSpan(columnLeft, columnLeft + sx, kWidth, columnSpans[c])) columnsShown |= 0x80 >> c;
    }
    pen += kGlyphWidth;
    if (columnsShown == 0) continue;
    for (int r = 0; r < kGlyphHeight; ++r) {
      const uint8_t bits = rows[r] & columnsShown;
      if (bits == 0 || !rowShown[r]) continue;
      const Span& ys = rowSpans[r];
      for (int c = 0; c < kGlyphWidth; ++c) {
        if (!(bits & (0x80 >> c))) continue;
        const Span& xs = columnSpans[c];
        // At scale 1 each glyph pixel is one buffer pixel.
        if (xs.last - xs.first == 1 && ys.last - ys.first == 1)
          FillPixel(&pixels_[(static_cast<size_t>(ys.first) * kWidth + xs.first) * 4], paint);
        else
          FillSpans(pixels_.data(), xs, ys, paint);
      }
    }
  }
}

int Canvas::TextWidth(std::string_view text) {
  int width = 0;
  for (char ch : text)
    if (GlyphRows(static_cast<unsigned char>(ch)) != nullptr) width += kGlyphWidth;
  return width;
}

}  // namespace kelmar
