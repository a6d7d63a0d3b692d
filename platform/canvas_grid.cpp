// Canvas::DrawImageGrid and held grids: many copies of frames on grids,
// resolved pixel by pixel from the topmost copy down.
//
// Blending one texel is a monotone map of each channel: a greater value
// beneath never gives a smaller one. So once the topmost copies of a pile
// turn black and white into the same colour, they turn anything into it,
// and nothing beneath them needs blending. A pixel is tried with its
// topmost kFirstLook copies, then kLookGrowth times as many, until they
// settle it or all of them are blended onto what lies beneath.
//
// Held grids are built into tables a batch at a time. One batch is resolved
// in one pass. More are resolved in two: newest batch first, each pixel is
// settled by the newest batch that settles it alone (older batches are not
// even built once every pixel they reach is settled); then, oldest first,
// each batch is blended only onto the pixels it is not hidden from.
#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_rules.h"
#include "platform/draw_interrupt.h"

namespace kelmar {

namespace {

using namespace canvas_rules;
using Positions = GridPositions;

// Blending at alpha 0.5 settles within about nine copies; the growth keeps
// a pixel that never settles within a few times the cost of blending its
// copies once.
constexpr int64_t kFirstLook = 16;
constexpr int64_t kLookGrowth = 4;

// Beyond this many texel offsets for one axis a grid is drawn copy by copy:
// its tables would cost more than they save.
constexpr int64_t kMostAxisTexels = int64_t{1} << 22;

// Grids built into tables at once; a pixel's walk looks at no more.
constexpr size_t kBatchGrids = 256;
// Held grids are resolved early past this count or size of positions.
constexpr size_t kMostHeldGrids = size_t{1} << 20;
constexpr size_t kMostHeldBytes = size_t{64} << 20;

// The copies along one axis. Positions do not decrease and every copy has
// the same size, so the copies covering a pixel are a run of them,
// [lowest, highest], both ends growing with the pixel.
struct GridAxis {
  int from = 0, to = 0;              // the pixels any copy covers: [from, to)
  std::vector<int> lowest, highest;  // per pixel from `from`
  std::vector<int> texel;            // (offset + texel) * stride, for copy i at pixel p at texel[shift[i] + p]
  std::vector<ptrdiff_t> shift;      // per copy
  // Per pixel from `from`, on an axis of evenly placed copies (EvenPitch):
  // the number of what a first look at the pixel sees along this axis; -1
  // elsewhere. A first look takes the topmost kFirstLook copies, row by
  // row from the last: with `across` copies in a row, it reaches back
  // RowsSeen(across) rows. So along the columns it sees (phase, copies up
  // to kFirstLook), `look`; along the rows (phase, rows up to that reach),
  // `lookWithin[ReachIndex(across)]`, numbered with `look` alike.
  std::vector<int> look;      // columns only
  std::vector<uint8_t> seen;  // columns only: the copies over the pixel, up to kFirstLook
  std::array<std::vector<int>, 7> lookWithin;  // rows only
  int looks = 0;
};

// The rows a first look reaches back with `across` copies in a row, 1 to
// kFirstLook, and the reaches there are.
constexpr int RowsSeen(int across) { return static_cast<int>((kFirstLook + across - 1) / across); }
constexpr std::array<int, 7> kReaches = {1, 2, 3, 4, 6, 8, 16};
static_assert(kFirstLook == 16, "kReaches lists RowsSeen(1..16)");
constexpr size_t ReachIndex(int across) {
  const int reach = RowsSeen(across);
  size_t i = 0;
  while (kReaches[i] != reach) ++i;
  return i;
}

Span CopySpan(float position, double origin, double size, int limit) {
  const double start = static_cast<double>(position) + origin;
  Span span;
  CoveredSpan(start, start + size, limit, span);
  span.last = std::max(span.last, span.first);
  return span;
}

// The pitch when the copies start exactly a whole pitch apart, on a grid of
// 1/256 pixel, within 2^40 pixels of 0: then every difference the sampling
// rule takes is exact, and copy i samples at pixel p what copy 0 samples
// at p - i * pitch. -1 otherwise.
int64_t EvenPitch(const Positions& positions, double origin) {
  const size_t n = positions.size();
  const double start = static_cast<double>(positions[0]) + origin;
  const double last = static_cast<double>(positions[n - 1]) + origin;
  const double pitch = n > 1 ? static_cast<double>(positions[1]) + origin - start : 0;
  constexpr double kFar = 1099511627776.0;  // 2^40
  if (!(std::fabs(start) < kFar && std::fabs(last) < kFar && start * 256 == std::floor(start * 256))) return -1;
  if (!(pitch >= 0 && pitch < (1 << 20) && pitch == std::floor(pitch))) return -1;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<double>(positions[i]) + origin != start + static_cast<double>(i) * pitch) return -1;
  return static_cast<int64_t>(pitch);
}

void Build(GridAxis& axis, const Positions& positions, double origin, double size, int texels, int offset,
           int stride, int limit, bool rowsAxis) {
  const size_t n = positions.size();
  std::vector<Span> spans(n);
  for (size_t i = 0; i < n; ++i) spans[i] = CopySpan(positions[i], origin, size, limit);
  axis.from = spans.front().first;
  axis.to = spans.back().last;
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
  axis.shift.resize(n);
  axis.look.assign(count, -1);
  axis.seen.assign(count, 0);
  for (auto& within : axis.lookWithin) rowsAxis ? within.assign(count, -1) : within.clear();
  axis.looks = 0;
  const double start = static_cast<double>(positions[0]) + origin;
  const int64_t pitch = EvenPitch(positions, origin);
  if (pitch < 0) {
    // Each copy its own offsets.
    size_t total = 0;
    for (const Span& span : spans) total += static_cast<size_t>(span.last - span.first);
    axis.texel.resize(total);
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      const double copyStart = static_cast<double>(positions[i]) + origin;
      axis.shift[i] = static_cast<ptrdiff_t>(at) - spans[i].first;
      for (int p = spans[i].first; p < spans[i].last; ++p)
        axis.texel[at++] = (offset + NearestTexel(p + 0.5, copyStart, size, texels)) * stride;
    }
    return;
  }
  // One table of what copy 0 samples, over every place a copy's pixel
  // falls relative to it.
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (size_t i = 0; i < n; ++i) {
    if (spans[i].first >= spans[i].last) continue;
    const int64_t back = static_cast<int64_t>(i) * pitch;
    lo = std::min(lo, spans[i].first - back), hi = std::max(hi, spans[i].last - back);
  }
  if (lo > hi) lo = hi = 0;
  axis.texel.resize(static_cast<size_t>(hi - lo));
  for (int64_t x = lo; x < hi; ++x)
    axis.texel[static_cast<size_t>(x - lo)] =
        (offset + NearestTexel(static_cast<double>(x) + 0.5, start, size, texels)) * stride;
  for (size_t i = 0; i < n; ++i) axis.shift[i] = static_cast<ptrdiff_t>(-lo - static_cast<int64_t>(i) * pitch);
  // The copies over pixel p, from the top, sample what depends only on
  // p - highest * pitch and on how many they are: `look` numbers those
  // pairs, the count taken up to kFirstLook (what a first look sees).
  std::unordered_map<int64_t, int> numbers;
  const auto number = [&](int64_t phase, int64_t seen) {
    const auto [it, added] = numbers.try_emplace(phase * (kFirstLook + 1) + seen, axis.looks);
    if (added) ++axis.looks;
    return it->second;
  };
  for (size_t i = 0; i < count; ++i) {
    const int low = axis.lowest[i], top = axis.highest[i];
    if (low > top) continue;
    const int64_t phase = static_cast<int64_t>(axis.from) + static_cast<int64_t>(i) - int64_t{top} * pitch;
    const int64_t copies = int64_t{top} - low + 1;
    const int64_t seen = std::min<int64_t>(copies, kFirstLook);
    if (!rowsAxis) {
      axis.look[i] = number(phase, seen);
      axis.seen[i] = static_cast<uint8_t>(seen);
      continue;
    }
    for (size_t r = 0; r < kReaches.size(); ++r)
      axis.lookWithin[r][i] = number(phase, std::min<int64_t>(copies, kReaches[r]));
  }
}

// A list in order, or a step that keeps the order: rounding to float never
// reverses two positions.
bool InOrder(std::span<const float> positions);
bool InOrder(const Positions& positions) {
  if (!positions.list.empty()) return positions.list.size() == positions.count && InOrder(positions.list);
  return std::isfinite(positions.first) && std::isfinite(positions.step) && positions.step >= 0;
}

// Positions kept compact when a step gives every one exactly.
Positions Kept(std::span<const float> list) {
  Positions kept;
  kept.count = list.size();
  kept.first = list[0];
  kept.step = list.size() > 1 ? list[1] - list[0] : 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (kept[i] != list[i]) {
      kept.list.assign(list.begin(), list.end());
      break;
    }
  return kept;
}

// Every position a number, none before the one ahead of it.
bool InOrder(std::span<const float> positions) {
  for (size_t i = 0; i < positions.size(); ++i)
    if (positions[i] != positions[i] || (i > 0 && positions[i] < positions[i - 1])) return false;
  return true;
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// One grid's copies over the pixel being resolved: copy t from the top is
// row lastRow - t / across, column lastColumn - t % across, as the drawing
// order (rows, then columns, ascending) puts it.
struct GridLayers {
  size_t grid;
  int firstRow, lastRow, firstColumn, lastColumn;
  int64_t count;
};

enum class Outcome { kUncovered, kUnsettled, kSettled };

}  // namespace

// A batch of held grids built into tables, walked one buffer row at a time.
class GridBatch {
 public:
  // A grid's tables are built when a pixel first reaches it: where newer
  // grids settle every pixel, older ones are never built.
  GridBatch(const std::vector<Canvas::HeldGrid>& held, size_t first, size_t last) {
    grids_.resize(last - first);  // each paint points into its own grid's tables
    for (size_t i = first; i < last; ++i) {
      grids_[i - first].held = &held[i];
      box_ = Union(box_, held[i].box);
    }
    rowTexels_.resize(grids_.size());
    firstRow_.resize(grids_.size());
    rowOf_.assign(grids_.size(), 0);
  }
  GridBatch(const GridBatch&) = delete;
  GridBatch& operator=(const GridBatch&) = delete;

  const PixelRect& Box() const { return box_; }

  // Prepares buffer row py; each grid's copies over it are looked up when
  // a pixel first reaches that grid.
  void Start(int py) {
    py_ = py;
    ++row_;
  }


  // Pixel px of the row: settled, its colour in `out`; or, unsettled, its
  // copies all blended onto `dst` when one is given. `work` grows by the
  // copies blended.
  Outcome Walk(int px, uint8_t* dst, uint8_t* out, int64_t& work) {
    px_ = px;
    layers_.clear();
    next_ = grids_.size();
    gathered_ = 0;
    for (int64_t k = kFirstLook;; k *= kLookGrowth) {
      Gather(k);
      if (gathered_ == 0) return Outcome::kUncovered;
      const bool all = next_ == 0 && gathered_ <= k;
      if (all && dst != nullptr) {
        Apply<1>({dst}, gathered_);
        work += gathered_;
        return Outcome::kUnsettled;
      }
      if (all) k = gathered_;
      // A first look inside one grid is the same for every pixel of the
      // same look on both axes: worked out once, then remembered.
      uint32_t* known = k <= kFirstLook && layers_.size() == 1 ? Remembered(layers_[0].grid) : nullptr;
      if (known != nullptr && *known == kKnownUnsettled) {
        if (all) return Outcome::kUnsettled;
        continue;
      }
      if (known != nullptr && (*known & kKnownSettled) != 0) {
        out[0] = static_cast<uint8_t>(*known >> 16), out[1] = static_cast<uint8_t>(*known >> 8);
        out[2] = static_cast<uint8_t>(*known);
        return Outcome::kSettled;
      }
      uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
      Apply<2>({black, white}, k);
      work += 2 * k;
      const bool settled = black[0] == white[0] && black[1] == white[1] && black[2] == white[2];
      if (known != nullptr)
        *known = settled ? kKnownSettled | uint32_t{black[0]} << 16 | uint32_t{black[1]} << 8 | black[2]
                         : kKnownUnsettled;
      if (settled) {
        out[0] = black[0], out[1] = black[1], out[2] = black[2];
        return Outcome::kSettled;
      }
      if (all) return Outcome::kUnsettled;
    }
  }

  // The batch drawn onto pixel px of the row.
  void Draw(int px, uint8_t* dst, int64_t& work) {
    uint8_t out[3];
    if (Walk(px, dst, out, work) == Outcome::kSettled) dst[0] = out[0], dst[1] = out[1], dst[2] = out[2];
  }

 private:
  struct Built {
    const Canvas::HeldGrid* held = nullptr;
    bool built = false;
    const Image* image = nullptr;
    GridAxis columns, rows;
    Canvas::AlphaTables tables;
    RowPaint paint{};
    std::vector<uint32_t> known;  // per look pair: unknown (0), kKnownUnsettled, or kKnownSettled | rgb
  };
  static constexpr uint32_t kKnownUnsettled = 1;
  static constexpr uint32_t kKnownSettled = uint32_t{1} << 31;
  // Past this many look pairs a grid remembers nothing: few pixels would share one.
  static constexpr size_t kMostKnown = size_t{1} << 17;

  // Where the first look of the pixel in grid g is remembered, or null.
  uint32_t* Remembered(size_t g) {
    Built& grid = grids_[g];
    const GridAxis& columns = grid.columns;
    const GridAxis& rows = grid.rows;
    const size_t pairs = static_cast<size_t>(columns.looks) * static_cast<size_t>(rows.looks);
    if (pairs == 0 || pairs > kMostKnown) return nullptr;
    const size_t x = static_cast<size_t>(px_ - columns.from);
    const int column = columns.look[x];
    if (column < 0) return nullptr;
    const int row = rows.lookWithin[ReachIndex(columns.seen[x])][static_cast<size_t>(py_ - rows.from)];
    if (row < 0) return nullptr;
    if (grid.known.empty()) grid.known.assign(pairs, 0);
    return &grid.known[static_cast<size_t>(row) * static_cast<size_t>(columns.looks) + static_cast<size_t>(column)];
  }

  void BuildTables(Built& grid) {
    const Canvas::HeldGrid& h = *grid.held;
    int fx = 0, fy = 0, fw = 0, fh = 0;  // a held grid's frame is known to exist
    FrameRect(*h.image, h.frame, fx, fy, fw, fh);
    Build(grid.columns, h.xs, h.originX, h.width, fw, fx, 4, Canvas::kWidth, false);
    Build(grid.rows, h.ys, h.originY, h.height, fh, fy, 1, Canvas::kHeight, true);
    grid.image = h.image;
    Canvas::FillTables(grid.tables, h.alpha);
    grid.paint = {grid.tables.byTexelAlpha, grid.tables.timesAlpha, grid.tables.timesInverse,
                  !h.blend || h.alpha >= 1.0f, h.blend, h.r, h.g, h.b};
    grid.built = true;
  }

  // The texel rows of grid g's copies over the current row.
  const std::vector<const uint8_t*>& TexelRows(size_t g) {
    std::vector<const uint8_t*>& texels = rowTexels_[g];
    if (rowOf_[g] == row_) return texels;
    if (!grids_[g].built) BuildTables(grids_[g]);
    rowOf_[g] = row_;
    texels.clear();
    const GridAxis& rows = grids_[g].rows;
    if (py_ < rows.from || py_ >= rows.to) return texels;
    const size_t i = static_cast<size_t>(py_ - rows.from);
    for (int r = rows.lowest[i]; r <= rows.highest[i]; ++r) {
      const size_t texel = static_cast<size_t>(rows.texel[static_cast<size_t>(rows.shift[static_cast<size_t>(r)] + py_)]);
      texels.push_back(grids_[g].image->PixelAt(0, static_cast<int>(texel)));
    }
    firstRow_[g] = rows.lowest[i];
    return texels;
  }

  // Takes grids, newest first, until at least k copies cover the pixel or
  // none is left.
  void Gather(int64_t k) {
    for (; next_ > 0 && gathered_ < k; --next_) {
      const size_t g = next_ - 1;
      const std::vector<const uint8_t*>& texels = TexelRows(g);
      if (texels.empty()) continue;
      const GridAxis& columns = grids_[g].columns;
      if (px_ < columns.from || px_ >= columns.to) continue;
      const size_t i = static_cast<size_t>(px_ - columns.from);
      const int low = columns.lowest[i], high = columns.highest[i];
      if (low > high) continue;
      const int lastRow = firstRow_[g] + static_cast<int>(texels.size()) - 1;
      const int64_t count = int64_t{high - low + 1} * static_cast<int64_t>(texels.size());
      layers_.push_back({g, firstRow_[g], lastRow, low, high, count});
      gathered_ += count;
    }
  }

  // Blends the topmost k copies onto each of `d`, the lowest of them first:
  // the oldest grid taking part from its k-th copy from the top, then every
  // newer one whole.
  template <size_t kPixels>
  void Apply(std::array<uint8_t*, kPixels> d, int64_t k) const {
    size_t last = 0;
    int64_t above = 0;  // copies of the newer grids taking part
    while (above + layers_[last].count < k) above += layers_[last++].count;
    for (size_t j = last + 1; j-- > 0;) {
      const GridLayers& layer = layers_[j];
      const int64_t take = j == last ? k - above : layer.count;
      const RowPaint& paint = grids_[layer.grid].paint;
      const bool modulate = paint.r != 255 || paint.g != 255 || paint.b != 255;
      if (modulate)
        paint.opaque ? Blend<true, true>(d, layer, take) : Blend<true, false>(d, layer, take);
      else
        paint.opaque ? Blend<false, true>(d, layer, take) : Blend<false, false>(d, layer, take);
    }
  }

  template <bool kModulate, bool kOpaque, size_t kPixels>
  void Blend(std::array<uint8_t*, kPixels> d, const GridLayers& layer, int64_t take) const {
    const RowPaint paint = grids_[layer.grid].paint;
    const GridAxis& columns = grids_[layer.grid].columns;
    const std::vector<const uint8_t*>& texels = rowTexels_[layer.grid];
    const int64_t across = layer.lastColumn - layer.firstColumn + 1;
    const int64_t t = take - 1;
    int row = layer.lastRow - static_cast<int>(t / across);
    int column = layer.lastColumn - static_cast<int>(t % across);
    const int* const offsets = columns.texel.data();
    const ptrdiff_t* const shift = columns.shift.data();
    for (;; ++row, column = layer.firstColumn) {
      const uint8_t* texelRow = texels[static_cast<size_t>(row - layer.firstRow)];
      for (; column <= layer.lastColumn; ++column) {
        const uint8_t* texel = texelRow + offsets[shift[column] + px_];
        for (uint8_t* pixel : d) BlendTexel<kModulate, kOpaque>(pixel, texel, paint);
      }
      if (row == layer.lastRow) return;
    }
  }


  std::vector<Built> grids_;
  PixelRect box_{};
  std::vector<std::vector<const uint8_t*>> rowTexels_;  // per grid: the texel rows of its copies over the row
  std::vector<int> firstRow_;                           // per grid: the first of its copies over the row
  std::vector<uint64_t> rowOf_;                         // per grid: the row its texel rows are for
  uint64_t row_ = 0;                                    // rows started, so 0 is none
  int px_ = 0, py_ = 0;
  std::vector<GridLayers> layers_;  // gathered, newest grid first
  size_t next_ = 0;                 // grids not yet gathered: [0, next_)
  int64_t gathered_ = 0;
};

size_t Canvas::HeldBytes(const HeldGrid& grid) {
  return sizeof(HeldGrid) + (grid.xs.list.size() + grid.ys.list.size()) * sizeof(float);
}

void Canvas::DrawImageGrid(const Image& image, int frame, std::span<const float> xs, std::span<const float> ys,
                           DrawInterrupt& stop) {
  if (xs.empty() || ys.empty()) return;
  // Out of order, a list stays a list and is drawn copy by copy.
  auto positions = [](std::span<const float> list) {
    if (InOrder(list)) return Kept(list);
    GridPositions listed;
    listed.count = list.size();
    listed.list.assign(list.begin(), list.end());
    return listed;
  };
  DrawImageGrid(image, frame, positions(xs), positions(ys), stop);
}

void Canvas::DrawImageGrid(const Image& image, int frame, const GridPositions& xs, const GridPositions& ys,
                           DrawInterrupt& stop) {
  int fx, fy, fw, fh;
  if (!FrameRect(image, frame, fx, fy, fw, fh) || xs.size() == 0 || ys.size() == 0 || !(alpha_ > 0.0f)) return;
  const double width = static_cast<double>(fw) * scaleX_, height = static_cast<double>(fh) * scaleY_;
  if (!(width > 0) || !(height > 0)) return;  // covers nothing
  const int64_t copyWidth = static_cast<int64_t>(std::min(width + 1, double{kWidth}));
  const int64_t copyHeight = static_cast<int64_t>(std::min(height + 1, double{kHeight}));
  const bool tables = InOrder(xs) && InOrder(ys) && xs.size() < INT_MAX && ys.size() < INT_MAX &&
                      static_cast<int64_t>(xs.size()) * copyWidth <= kMostAxisTexels &&
                      static_cast<int64_t>(ys.size()) * copyHeight <= kMostAxisTexels;
  if (!tables) {
    ResolveBeforeDrawing();
    for (size_t r = 0; r < ys.size(); ++r)
      for (size_t c = 0; c < xs.size(); ++c) {
        if (stop.Stop(copyWidth * copyHeight)) return;
        DrawImage(image, frame, xs[c], ys[r]);
      }
    return;
  }
  const Span columns{CopySpan(xs[0], originX_, width, kWidth).first,
                     CopySpan(xs[xs.size() - 1], originX_, width, kWidth).last};
  const Span rows{CopySpan(ys[0], originY_, height, kHeight).first,
                  CopySpan(ys[ys.size() - 1], originY_, height, kHeight).last};
  if (columns.first >= columns.last || rows.first >= rows.last) return;  // outside the buffer
  HeldGrid& grid = held_.emplace_back();
  grid.image = &image;
  grid.frame = frame;
  grid.xs = xs;
  grid.ys = ys;
  grid.originX = originX_, grid.originY = originY_, grid.width = width, grid.height = height;
  grid.alpha = alpha_;
  grid.blend = blend_;
  grid.r = r_, grid.g = g_, grid.b = b_;
  grid.box = {columns.first, rows.first, columns.last, rows.last};
  heldBytes_ += HeldBytes(grid);
  if (!holding_ || held_.size() >= kMostHeldGrids || heldBytes_ >= kMostHeldBytes) ResolveHeld(stop);
}

void Canvas::HoldGrids() { holding_ = true; }

void Canvas::ResolveGrids(DrawInterrupt& stop) {
  ResolveHeld(stop);
  holding_ = false;
}

bool Canvas::HeldGridsSettleAll(size_t from, DrawInterrupt& stop) {
  if (from >= held_.size() || held_.size() - from > kBatchGrids) return false;
  GridBatch batch(held_, from, held_.size());
  const PixelRect box = batch.Box();
  if (box.left > 0 || box.top > 0 || box.right < kWidth || box.bottom < kHeight) return false;
  int64_t work = 0;
  settledColours_.resize(size_t{kWidth} * kHeight * 3);
  uint8_t* colour = settledColours_.data();
  for (int py = 0; py < kHeight; ++py) {
    if (stop.Stop(work)) return false;
    work = 0;
    batch.Start(py);
    for (int px = 0; px < kWidth; ++px, colour += 3)
      if (batch.Walk(px, nullptr, colour, work) != Outcome::kSettled) return false;
  }
  settledAllAt_ = held_.size();
  return true;
}

void Canvas::DropHeldGrids(size_t from) {
  if (from >= held_.size()) return;
  settledAllAt_ = SIZE_MAX;
  held_.resize(from);
  heldBytes_ = 0;
  for (const HeldGrid& grid : held_) heldBytes_ += HeldBytes(grid);
}

void Canvas::ResolveBeforeDrawing() {
  if (held_.empty()) return;
  DrawInterrupt never;
  ResolveHeld(never);
}

void Canvas::ResolveHeld(DrawInterrupt& stop) {
  if (held_.empty()) return;
  // Resolved from a list of its own; the emptied one goes back, with its
  // room, for the next hold.
  std::vector<HeldGrid> held;
  held.swap(held_);
  heldBytes_ = 0;
  struct GiveBack {
    std::vector<HeldGrid>& from;
    std::vector<HeldGrid>& to;
    ~GiveBack() {
      from.clear();
      if (to.empty()) to.swap(from);
    }
  } giveBack{held, held_};
  auto pixel = [&](int px, int py) { return &pixels_[(static_cast<size_t>(py) * kWidth + px) * 4]; };
  if (std::exchange(settledAllAt_, SIZE_MAX) == held.size()) {
    // The newest held grids settle every pixel: what lies beneath is gone.
    const uint8_t* colour = settledColours_.data();
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px, colour += 3) std::copy_n(colour, 3, pixel(px, py));
    return;
  }
  int64_t work = 0;
  if (held.size() <= kBatchGrids) {
    GridBatch batch(held, 0, held.size());
    const PixelRect box = batch.Box();
    for (int py = box.top; py < box.bottom; ++py) {
      if (stop.Stop(work)) return;
      work = 0;
      batch.Start(py);
      for (int px = box.left; px < box.right; ++px) batch.Draw(px, pixel(px, py), work);
    }
    return;
  }

  // Per pixel: the batch that settles it (its colour in `colour`), or
  // kUnsettled once a batch covers it without settling it.
  constexpr int kUntouched = -1, kUnsettled = -2;
  const size_t batches = (held.size() + kBatchGrids - 1) / kBatchGrids;
  auto range = [&](size_t j) { return std::pair(j * kBatchGrids, std::min(held.size(), (j + 1) * kBatchGrids)); };
  std::vector<PixelRect> olderBox(batches + 1);  // olderBox[j]: what batches before j reach
  for (size_t j = 0; j < batches; ++j) {
    olderBox[j + 1] = olderBox[j];
    for (size_t i = range(j).first; i < range(j).second; ++i) olderBox[j + 1] = Union(olderBox[j + 1], held[i].box);
  }
  std::vector<int> settledAt(size_t{kWidth} * kHeight, kUntouched);
  std::vector<std::array<uint8_t, 3>> colour(settledAt.size());
  auto at = [](int px, int py) { return static_cast<size_t>(py) * kWidth + static_cast<size_t>(px); };

  size_t lowest = batches;
  while (lowest > 0) {
    const size_t j = --lowest;
    GridBatch batch(held, range(j).first, range(j).second);
    const PixelRect box = batch.Box();
    for (int py = box.top; py < box.bottom; ++py) {
      if (stop.Stop(work)) return;
      work = 0;
      batch.Start(py);
      for (int px = box.left; px < box.right; ++px) {
        int& settled = settledAt[at(px, py)];
        if (settled >= 0) continue;
        const Outcome outcome = batch.Walk(px, nullptr, colour[at(px, py)].data(), work);
        if (outcome == Outcome::kSettled) settled = static_cast<int>(j);
        if (outcome == Outcome::kUnsettled) settled = kUnsettled;
      }
    }
    // Older batches matter only where some pixel they reach is not settled.
    const PixelRect& older = olderBox[j];
    bool needed = false;
    for (int py = older.top; py < older.bottom && !needed; ++py)
      for (int px = older.left; px < older.right && !needed; ++px) needed = settledAt[at(px, py)] < 0;
    if (!needed) break;
  }

  for (size_t j = lowest; j < batches; ++j) {
    const int self = static_cast<int>(j);
    auto beneath = [&](int settled) { return settled == kUnsettled || (settled >= 0 && settled < self); };
    PixelRect box{};
    for (size_t i = range(j).first; i < range(j).second; ++i) box = Union(box, held[i].box);
    bool blend = false;
    for (int py = box.top; py < box.bottom && !blend; ++py)
      for (int px = box.left; px < box.right && !blend; ++px) blend = beneath(settledAt[at(px, py)]);
    if (!blend) {
      for (int py = box.top; py < box.bottom; ++py)
        for (int px = box.left; px < box.right; ++px)
          if (settledAt[at(px, py)] == self) std::copy_n(colour[at(px, py)].data(), 3, pixel(px, py));
      continue;
    }
    GridBatch batch(held, range(j).first, range(j).second);
    for (int py = box.top; py < box.bottom; ++py) {
      if (stop.Stop(work)) return;
      work = 0;
      batch.Start(py);
      for (int px = box.left; px < box.right; ++px) {
        const int settled = settledAt[at(px, py)];
        if (settled == self) std::copy_n(colour[at(px, py)].data(), 3, pixel(px, py));
        else if (beneath(settled)) batch.Draw(px, pixel(px, py), work);
      }
    }
  }
}

}  // namespace kelmar
