// Canvas::DrawImageGrid and the held grids: many copies of frames on grids,
// resolved pixel by pixel from the topmost copy down.
//
// Blending one texel is a monotone map of each channel: a greater value
// beneath never gives a smaller one. So once the topmost copies of a pile
// turn black and white into the same colour, they turn anything into it,
// and nothing beneath them needs blending. A pixel is tried with its
// topmost kFirstLook copies, then kLookGrowth times as many, until they
// settle it or all of them are blended onto what the buffer holds.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_rules.h"
#include "platform/draw_interrupt.h"

namespace kelmar {

namespace {

using namespace canvas_rules;

// Blending at alpha 0.5 settles within about nine copies; the growth keeps
// a pixel that never settles within a few times the cost of blending its
// copies once.
constexpr int64_t kFirstLook = 16;
constexpr int64_t kLookGrowth = 4;

// Beyond this many texel offsets for one axis a grid is drawn copy by copy:
// its tables would cost more than they save.
constexpr size_t kMostAxisTexels = size_t{1} << 22;

// Held grids are resolved early once their tables pass this size or count,
// so a hold costs bounded memory and a pixel's walk a bounded number of grids.
constexpr size_t kMostHeldBytes = size_t{64} << 20;
constexpr size_t kMostHeldGrids = 256;

// Positions do not decrease and every copy has the same size, so the copies
// covering a pixel are a run of them, [lowest, highest], both ends growing
// with the pixel. False when the axis is too large for tables.
template <class Axis>
bool Build(Axis& axis, std::span<const float> positions, double origin, double size, int texels, int offset,
           int stride, int limit) {
  const size_t n = positions.size();
  std::vector<Span> spans(n);
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    const double start = static_cast<double>(positions[i]) + origin;
    CoveredSpan(start, start + size, limit, spans[i]);
    spans[i].last = std::max(spans[i].last, spans[i].first);
    total += static_cast<size_t>(spans[i].last - spans[i].first);
    if (total > kMostAxisTexels) return false;
  }
  axis.from = spans.front().first;
  axis.to = spans.back().last;
  axis.first.resize(n);
  axis.at.resize(n);
  axis.texel.resize(total);
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const double start = static_cast<double>(positions[i]) + origin;
    axis.first[i] = spans[i].first;
    axis.at[i] = at;
    for (int p = spans[i].first; p < spans[i].last; ++p)
      axis.texel[at++] = (offset + NearestTexel(p + 0.5, start, size, texels)) * stride;
  }
  const size_t count = static_cast<size_t>(axis.to - axis.from);
  axis.lowest.resize(count);
  axis.highest.resize(count);
  size_t low = 0, high = 0;
  for (int p = axis.from; p < axis.to; ++p) {
    while (low < n && spans[low].last <= p) ++low;
    while (high < n && spans[high].first <= p) ++high;
    axis.lowest[static_cast<size_t>(p - axis.from)] = static_cast<int>(low);
    axis.highest[static_cast<size_t>(p - axis.from)] = static_cast<int>(high) - 1;
  }
  return true;
}

template <class Axis>
size_t AxisBytes(const Axis& a) {
  return (a.lowest.size() + a.highest.size() + a.first.size() + a.texel.size()) * sizeof(int) +
         a.at.size() * sizeof(size_t);
}

// Every position a number, none before the one ahead of it.
bool InOrder(std::span<const float> positions) {
  for (size_t i = 0; i < positions.size(); ++i)
    if (positions[i] != positions[i] || (i > 0 && positions[i] < positions[i - 1])) return false;
  return true;
}

// One grid's copies over the pixel being resolved: copy t from the top is
// row highest - t / across, column highest - t % across of the grid, as the
// drawing order (rows, then columns, ascending) puts it.
struct GridLayers {
  int grid;
  int firstRow, lastRow, firstColumn, lastColumn;
  int64_t count;
};

}  // namespace

// The held grids over one buffer row, and the pixels of that row resolved.
class GridRow {
 public:
  explicit GridRow(const std::vector<Canvas::HeldGrid>& grids) : grids_(grids), rowTexels_(grids.size()) {}

  // Prepares row py; false when no grid covers it.
  bool Start(int py) {
    any_ = false;
    for (size_t g = 0; g < grids_.size(); ++g) {
      const auto& rows = grids_[g].rows;
      std::vector<const uint8_t*>& texels = rowTexels_[g];
      texels.clear();
      if (py < rows.from || py >= rows.to) continue;
      const size_t i = static_cast<size_t>(py - rows.from);
      for (int r = rows.lowest[i]; r <= rows.highest[i]; ++r) {
        const size_t row = static_cast<size_t>(r);
        texels.push_back(grids_[g].image->PixelAt(0, rows.texel[rows.at[row] + static_cast<size_t>(py - rows.first[row])]));
      }
      if (!texels.empty()) firstRow_[g] = rows.lowest[i], any_ = true;
    }
    return any_;
  }

  // Works out pixel px of the row in `dst`; returns the copies blended.
  int64_t Resolve(int px, uint8_t* dst) {
    px_ = px;
    layers_.clear();
    next_ = static_cast<int>(grids_.size()) - 1;
    gathered_ = 0;
    int64_t blended = 0;
    for (int64_t k = kFirstLook;; k *= kLookGrowth) {
      Gather(k);
      if (gathered_ == 0) return blended;
      if (next_ < 0 && gathered_ <= k) {
        Apply<1>({dst}, gathered_);
        return blended + gathered_;
      }
      uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
      Apply<2>({black, white}, k);
      blended += 2 * k;
      if (black[0] == white[0] && black[1] == white[1] && black[2] == white[2]) {
        dst[0] = black[0], dst[1] = black[1], dst[2] = black[2];
        return blended;
      }
    }
  }

 private:
  // Takes grids, newest first, until at least k copies cover the pixel or
  // none is left.
  void Gather(int64_t k) {
    for (; next_ >= 0 && gathered_ < k; --next_) {
      const size_t g = static_cast<size_t>(next_);
      const std::vector<const uint8_t*>& texels = rowTexels_[g];
      if (texels.empty()) continue;
      const auto& columns = grids_[g].columns;
      if (px_ < columns.from || px_ >= columns.to) continue;
      const size_t i = static_cast<size_t>(px_ - columns.from);
      const int low = columns.lowest[i], high = columns.highest[i];
      if (low > high) continue;
      const int firstRow = firstRow_[g];
      const int lastRow = firstRow + static_cast<int>(texels.size()) - 1;
      const int64_t count = int64_t{high - low + 1} * static_cast<int64_t>(texels.size());
      layers_.push_back({next_, firstRow, lastRow, low, high, count});
      gathered_ += count;
    }
  }

  // Blends the topmost k copies onto each of `d`, the lowest of them first:
  // the oldest grid taking part from its k-th copy from the top, then every
  // newer one whole.
  template <size_t kPixels>
  void Apply(std::array<uint8_t*, kPixels> d, int64_t k) {
    size_t last = 0;
    int64_t above = 0;  // copies of the newer grids taking part
    while (above + layers_[last].count < k) above += layers_[last++].count;
    for (size_t j = last + 1; j-- > 0;) {
      const GridLayers& layer = layers_[j];
      const int64_t take = j == last ? k - above : layer.count;
      const Canvas::HeldGrid& grid = grids_[static_cast<size_t>(layer.grid)];
      const RowPaint paint{grid.tables.byTexelAlpha, grid.tables.timesAlpha, grid.tables.timesInverse,
                           !grid.blend || grid.tables.alpha >= 1.0f, grid.blend, grid.r, grid.g, grid.b};
      const bool modulate = grid.r != 255 || grid.g != 255 || grid.b != 255;
      if (modulate)
        paint.opaque ? Blend<true, true>(d, layer, take, grid, paint) : Blend<true, false>(d, layer, take, grid, paint);
      else
        paint.opaque ? Blend<false, true>(d, layer, take, grid, paint) : Blend<false, false>(d, layer, take, grid, paint);
    }
  }

  template <bool kModulate, bool kOpaque, size_t kPixels>
  void Blend(std::array<uint8_t*, kPixels> d, const GridLayers& layer, int64_t take, const Canvas::HeldGrid& grid,
             const RowPaint& paint) const {
    const auto& columns = grid.columns;
    const std::vector<const uint8_t*>& texels = rowTexels_[static_cast<size_t>(layer.grid)];
    const int64_t across = layer.lastColumn - layer.firstColumn + 1;
    int64_t t = take - 1;
    int row = layer.lastRow - static_cast<int>(t / across);
    int column = layer.lastColumn - static_cast<int>(t % across);
    for (;;) {
      const size_t c = static_cast<size_t>(column);
      const uint8_t* texel = texels[static_cast<size_t>(row - layer.firstRow)] +
                             columns.texel[columns.at[c] + static_cast<size_t>(px_ - columns.first[c])];
      for (uint8_t* pixel : d) BlendTexel<kModulate, kOpaque>(pixel, texel, paint);
      if (t-- == 0) return;
      if (column == layer.lastColumn) {
        column = layer.firstColumn;
        ++row;
      } else {
        ++column;
      }
    }
  }

  const std::vector<Canvas::HeldGrid>& grids_;
  std::vector<std::vector<const uint8_t*>> rowTexels_;  // per grid: the texel rows of its copies over the row
  std::array<int, kMostHeldGrids> firstRow_{};          // per grid: the first of its copies over the row
  bool any_ = false;
  int px_ = 0;
  std::vector<GridLayers> layers_;  // gathered, newest grid first
  int next_ = -1;                   // the next grid to gather
  int64_t gathered_ = 0;
};

void Canvas::DrawImageGrid(const Image& image, int frame, std::span<const float> xs, std::span<const float> ys,
                           DrawInterrupt& stop) {
  int fx, fy, fw, fh;
  if (!FrameRect(image, frame, fx, fy, fw, fh) || xs.empty() || ys.empty() || !(alpha_ > 0.0f)) return;
  const double width = static_cast<double>(fw) * scaleX_, height = static_cast<double>(fh) * scaleY_;
  if (!(width > 0) || !(height > 0)) return;  // covers nothing
  HeldGrid grid;
  const bool tables = InOrder(xs) && InOrder(ys) && xs.size() < INT_MAX && ys.size() < INT_MAX &&
                      Build(grid.columns, xs, originX_, width, fw, fx, 4, kWidth) &&
                      Build(grid.rows, ys, originY_, height, fh, fy, 1, kHeight);
  if (!tables) {
    ResolveBeforeDrawing();
    const int64_t copyPixels = static_cast<int64_t>(std::min(width + 1, double{kWidth})) *
                               static_cast<int64_t>(std::min(height + 1, double{kHeight}));
    for (float y : ys)
      for (float x : xs) {
        if (stop.Stop(copyPixels)) return;
        DrawImage(image, frame, x, y);
      }
    return;
  }
  if (grid.columns.from >= grid.columns.to || grid.rows.from >= grid.rows.to) return;  // outside the buffer
  grid.image = &image;
  grid.tables = Tables();
  grid.blend = blend_;
  grid.r = r_, grid.g = g_, grid.b = b_;
  heldBytes_ += AxisBytes(grid.columns) + AxisBytes(grid.rows);
  held_.push_back(std::move(grid));
  if (!holding_ || held_.size() >= kMostHeldGrids || heldBytes_ >= kMostHeldBytes) ResolveHeld(stop);
}

void Canvas::HoldGrids() { holding_ = true; }

void Canvas::ResolveGrids(DrawInterrupt& stop) {
  ResolveHeld(stop);
  holding_ = false;
}

void Canvas::ResolveBeforeDrawing() {
  if (held_.empty()) return;
  DrawInterrupt never;
  ResolveHeld(never);
}

void Canvas::ResolveHeld(DrawInterrupt& stop) {
  if (held_.empty()) return;
  int top = kHeight, bottom = 0, left = kWidth, right = 0;
  for (const HeldGrid& grid : held_) {
    top = std::min(top, grid.rows.from), bottom = std::max(bottom, grid.rows.to);
    left = std::min(left, grid.columns.from), right = std::max(right, grid.columns.to);
  }
  GridRow row(held_);
  int64_t work = 0;
  for (int py = top; py < bottom; ++py) {
    if (stop.Stop(work)) break;
    work = 0;
    if (!row.Start(py)) continue;
    uint8_t* line = &pixels_[static_cast<size_t>(py) * kWidth * 4];
    for (int px = left; px < right; ++px) work += row.Resolve(px, line + static_cast<size_t>(px) * 4);
  }
  held_.clear();
  heldBytes_ = 0;
}

}  // namespace kelmar
