#include "cli/render_map.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "editor/editor.h"
#include "editor/map_view.h"
#include "editor/edit_modes.h"
#include "view/map_painter.h"
#include "platform/canvas.h"

namespace kelmar {

namespace {

constexpr int64_t kLowestCoordinate = INT32_MIN;
constexpr int64_t kPastHighestCoordinate = int64_t{INT32_MAX} + 1;

struct Extent {
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;

  void Add(int64_t x, int64_t y, int64_t w, int64_t h) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + w);
    bottom = std::max(bottom, y + h);
  }
  bool Empty() const { return left > right; }
};

// A sector covers whole 16-pixel steps from its corner: a width of 0 to 16 is
// one column, 17 to 32 two (truncating division, as the drawing does).
int64_t SectorSpan(int64_t size) { return ((size - 1) / kCellSize + 1) * kCellSize; }

// A mode's picture shows the layers as that mode does; the whole map shows
// every layer at full strength.
LayerStyles StylesFor(RenderLayers layers) {
  switch (layers) {
    case RenderLayers::kTiles: return RowOf(EditMode::kTiles).layers;
    case RenderLayers::kCeilings: return RowOf(EditMode::kCeilings).layers;
    case RenderLayers::kFloors: return RowOf(EditMode::kFloors).layers;
    case RenderLayers::kThings: return RowOf(EditMode::kThings).layers;
    case RenderLayers::kAll: break;
  }
  return LayerStyles{};
}

// Copies `cols` x `rows` canvas pixels into `out` at (outX, outY) in area
// pixels, each one repeated `scale` times in both directions.
void CopyScaled(const Canvas& canvas, int cols, int rows, Image& out, int64_t outX, int64_t outY, int scale) {
  const size_t outStride = static_cast<size_t>(out.width) * 4;
  const size_t rowBytes = static_cast<size_t>(cols) * scale * 4;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* src = canvas.Pixels() + static_cast<size_t>(r) * Canvas::kWidth * 4;
    uint8_t* first = out.rgba.data() + static_cast<size_t>((outY + r) * scale) * outStride +
                     static_cast<size_t>(outX * scale) * 4;
    uint8_t* dst = first;
    for (int c = 0; c < cols; ++c, src += 4)
      for (int k = 0; k < scale; ++k, dst += 4) std::memcpy(dst, src, 4);
    for (int k = 1; k < scale; ++k) std::memcpy(first + k * outStride, first, rowBytes);
  }
}

}  // namespace

WorldRect DefaultRenderArea(const Editor& editor) {
  Extent e;
  editor.tiles.ForEach([&](const TTile& t) { e.Add(t.x, t.y, kCellSize, kCellSize); });
  editor.things.ForEach([&](const TThing& t) { e.Add(t.x, t.y, kCellSize, kCellSize); });
  // Every sector counts, the classes that are never drawn included.
  editor.sectors.ForEach([&](const TSector& s) {
    const int64_t w = std::abs(int64_t{s.x1} - s.x);
    const int64_t h = std::abs(int64_t{s.y1} - s.y);
    e.Add(s.x, s.y, SectorSpan(w), SectorSpan(h));
  });
  if (e.Empty()) return {0, 0, Canvas::kWidth, Canvas::kHeight};
  return {std::max(e.left - kCellSize, kLowestCoordinate), std::max(e.top - kCellSize, kLowestCoordinate),
          std::min(e.right + kCellSize, kPastHighestCoordinate),
          std::min(e.bottom + kCellSize, kPastHighestCoordinate)};
}

std::optional<std::string> RenderAreaProblem(const WorldRect& area, int scale, std::string_view sizeAdvice) {
  if (scale < 1 || scale > kMaxRenderScale)
    return "the scale must be a whole number from 1 to " + std::to_string(kMaxRenderScale);
  if (area.right <= area.left || area.bottom <= area.top) return std::string("the area to draw is empty");
  // Every camera that draws a part of the area must be an Int.
  if (area.left < kLowestCoordinate || area.top < kLowestCoordinate || area.right > kPastHighestCoordinate ||
      area.bottom > kPastHighestCoordinate)
    return std::string("the area reaches beyond the world coordinates -2147483648 to 2147483647");
  // Sides are below 2^33 and the scale at most 8: no product below overflows.
  const int64_t width = (area.right - area.left) * scale;
  const int64_t height = (area.bottom - area.top) * scale;
  const std::string size = "the picture would be " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels";
  const std::string advice = "; " + std::string(sizeAdvice);
  if (width > kMaxRenderSide || height > kMaxRenderSide)
    return size + ", over the limit of " + std::to_string(kMaxRenderSide) + " pixels a side" + advice;
  // Both sides are within 16384 here, so the product cannot overflow.
  if (const int64_t bytes = width * height * 4; bytes > kMaxRenderBytes) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    return size + ", " + std::to_string((bytes + kMiB - 1) / kMiB) + " MiB, over the limit of " +
           std::to_string(kMaxRenderBytes / kMiB) + " MiB" + advice;
  }
  return std::nullopt;
}

void KeepOnlyLayers(Editor& editor, const LayerChoice& choice) {
  if (!choice.tiles) editor.tiles.Clear();
  if (!choice.things) editor.things.Clear();
  if (!choice.floors || !choice.ceilings)
    editor.sectors.RemoveIf([&](const TSector& s) {
      return (s.sectorClass == 0 && !choice.floors) || (s.sectorClass == 1 && !choice.ceilings);
    });
}

Image FitPicture(const Image& picture, int maxWidth, int maxHeight) {
  const int64_t w = picture.width, h = picture.height;
  // The side that limits first decides the scale; the other is rounded.
  int64_t outW, outH;
  if (w * maxHeight >= h * maxWidth) {
    outW = maxWidth;
    outH = std::max<int64_t>(1, (h * maxWidth + w / 2) / w);
  } else {
    outH = maxHeight;
    outW = std::max<int64_t>(1, (w * maxHeight + h / 2) / h);
  }
  Image out = MakeImage(static_cast<int>(outW), static_cast<int>(outH));
  for (int64_t oy = 0; oy < outH; ++oy) {
    // The source rows [y0, y1) this output row covers; at least one.
    const int64_t y0 = oy * h / outH;
    const int64_t y1 = std::max(y0 + 1, (oy + 1) * h / outH);
    for (int64_t ox = 0; ox < outW; ++ox) {
      const int64_t x0 = ox * w / outW;
      const int64_t x1 = std::max(x0 + 1, (ox + 1) * w / outW);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* p = picture.rgba.data() + (static_cast<size_t>(y) * w + x0) * 4;
        for (int64_t x = x0; x < x1; ++x, p += 4)
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      const uint64_t count = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
      uint8_t* o = out.rgba.data() + (static_cast<size_t>(oy) * outW + ox) * 4;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

void DrawMapViewAt(Editor& editor, MapPainter& painter, Canvas& canvas, int cameraX, int cameraY,
                   RenderLayers layers) {
  editor.cameraX = cameraX;
  editor.cameraY = cameraY;
  canvas.Clear();
  canvas.SetScale(1, 1);
  // The grid takes the colour and alpha in force; in a running editor the
  // previous frame's status overlay leaves white at alpha 1.
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1.0f);
  DrawGridAtCamera(editor, canvas);
  painter.Draw(editor, StylesFor(layers), editor.linesImage, canvas);
}

Image RenderMapArea(Editor& editor, const WorldRect& area, int scale, RenderLayers layers) {
  const int64_t width = area.right - area.left;
  const int64_t height = area.bottom - area.top;
  Image out = MakeImage(static_cast<int>(width * scale), static_cast<int>(height * scale));
  const int savedX = editor.cameraX;
  const int savedY = editor.cameraY;
  // The canvas has the window's fixed size: the area is drawn one window at
  // a time, the camera on the window's top-left world pixel.
  Canvas canvas;
  MapPainter painter;
  for (int64_t y = area.top; y < area.bottom; y += Canvas::kHeight) {
    for (int64_t x = area.left; x < area.right; x += Canvas::kWidth) {
      DrawMapViewAt(editor, painter, canvas, static_cast<int>(x), static_cast<int>(y), layers);
      const int cols = static_cast<int>(std::min<int64_t>(Canvas::kWidth, area.right - x));
      const int rows = static_cast<int>(std::min<int64_t>(Canvas::kHeight, area.bottom - y));
      CopyScaled(canvas, cols, rows, out, x - area.left, y - area.top, scale);
    }
  }
  editor.cameraX = savedX;
  editor.cameraY = savedY;
  return out;
}

}  // namespace kelmar
