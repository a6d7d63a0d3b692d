#include "map/map_drawing.h"

#include "platform/editor_constants.h"
#include "map/visible_world.h"
#include "platform/canvas.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map/drawn_area.h"

namespace kelmar {

namespace {

// Whether every texel of frame 0 is fully opaque (and the frame can be
// drawn): such an image at alpha 1 replaces every pixel it covers, whatever
// lay there. Answers are kept for the one frame being drawn.
class OpaqueFrames {
 public:
  bool operator()(const Image* image) {
    if (image == nullptr) return false;
    auto [it, inserted] = known_.try_emplace(image, false);
    if (inserted) it->second = Scan(*image);
    return it->second;
  }

 private:
  static bool Scan(const Image& image) {
    const int w = image.frameWidth > 0 ? image.frameWidth : image.width;
    const int h = image.frameHeight > 0 ? image.frameHeight : image.height;
    if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0 || image.width > (1 << 28)) return false;
    if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return false;
    int fx = 0, fy = 0;
    FrameOrigin(image, 0, fx, fy);
    if (fx < 0 || fy < 0 || fx + w > image.width || fy + h > image.height) return false;
    for (int y = fy; y < fy + h; ++y) {
      const uint8_t* p = image.PixelAt(fx, y);
      for (int x = 0; x < w; ++x)
        if (p[x * 4 + 3] != 255) return false;
    }
    return true;
  }
  std::unordered_map<const Image*, bool> known_;
};

// Whether a shown sector's copies replace every pixel of the window: an
// opaque texture whose quarter-size copies (at least 16 pixels, so
// neighbours on the 16-pixel pitch touch) span the window on both axes.
// Only where every position converts to float exactly, so the copies lie
// where the integers say.
bool CoversWindow(const TSector& s, const Canvas& canvas, OpaqueFrames& opaque) {
  if (s.texture == nullptr) return false;
  const int fw = s.texture->frameWidth > 0 ? s.texture->frameWidth : s.texture->width;
  const int fh = s.texture->frameHeight > 0 ? s.texture->frameHeight : s.texture->height;
  if (fw < 4 * kCellSize || fh < 4 * kCellSize) return false;
  const double ox = canvas.OriginX(), oy = canvas.OriginY();
  constexpr double kExact = 1 << 24;
  if (!(std::fabs(ox) < kExact && std::fabs(oy) < kExact) || ox != std::floor(ox) || oy != std::floor(oy))
    return false;
  const int64_t lastX = s.x + (SectorWidth(s) - 1) / kCellSize * kCellSize;
  const int64_t lastY = s.y + (SectorHeight(s) - 1) / kCellSize * kCellSize;
  if (std::abs(int64_t{s.x}) >= kExact || std::abs(lastX) >= kExact || std::abs(int64_t{s.y}) >= kExact ||
      std::abs(lastY) >= kExact)
    return false;
  // Pixel p is covered when its centre p + 0.5 lies in the span.
  const bool spansX = s.x + ox <= 0.5 && lastX + ox + fw / 4.0 > Canvas::kWidth - 0.5;
  const bool spansY = s.y + oy <= 0.5 && lastY + oy + fh / 4.0 > Canvas::kHeight - 0.5;
  return spansX && spansY && opaque(s.texture);
}

// Draws the sectors of one class that can show in `view`, in list order;
// returns the last one drawn. Sectors under a later one that replaces the
// whole window are skipped: nothing of them would remain.
const TSector* DrawSectorsOfClass(const SectorList& sectors, int sectorClass, int editMode, const WorldRect& view,
                                  Canvas& canvas, OpaqueFrames& opaque) {
  std::vector<const TSector*> shown;
  sectors.ForEachInRect(view, [&](const TSector& s) {
    if (s.sectorClass == sectorClass) shown.push_back(&s);
  });
  size_t first = shown.size();
  while (first > 0 && !CoversWindow(*shown[first - 1], canvas, opaque)) --first;
  if (first > 0) --first;  // the covering sector itself is drawn
  for (size_t i = first; i < shown.size(); ++i) shown[i]->Render(canvas, editMode);
  return shown.empty() ? nullptr : shown.back();
}

// Tiles or things at one position: an opaque texture replaces the whole
// cell, and with it everything an earlier entity there draws inside the
// cell (texture, outline). Its number, and a thing's facing line, reach
// outside; those are covered only by a later one at the same position
// drawing the very same number and line ("look"), which replaces the same
// pixels last. An entity whose look draws nothing outside the cell
// (`inside`) is covered by any later covering one there.
template <class T, class Look, class Inside, class Covers, class Draw>
const T* DrawSquares(const MapList<T>& list, const WorldRect& view, Look look, Inside inside, Covers covers,
                     Draw draw) {
  std::vector<const T*> shown;
  list.ForEachInRect(view, [&](const T& e) { shown.push_back(&e); });
  std::vector<uint8_t> hidden(shown.size(), 0);
  std::unordered_set<uint64_t> coveredCells;
  std::unordered_set<uint64_t> coveredLooks;  // cell hash mixed with the look
  auto cellKey = [](const T& e) { return (uint64_t{static_cast<uint32_t>(e.x)} << 32) | static_cast<uint32_t>(e.y); };
  auto lookKey = [&](const T& e) { return cellKey(e) * 0x9E3779B97F4A7C15ull ^ (uint64_t{look(e)} + 1); };
  for (size_t i = shown.size(); i-- > 0;) {
    const T& e = *shown[i];
    const uint64_t cell = cellKey(e);
    if (coveredCells.count(cell) != 0 && (inside(e) || coveredLooks.count(lookKey(e)) != 0)) {
      hidden[i] = 1;
      continue;
    }
    if (covers(e)) {
      coveredCells.insert(cell);
      coveredLooks.insert(lookKey(e));
    }
  }
  for (size_t i = 0; i < shown.size(); ++i)
    if (!hidden[i]) draw(*shown[i]);
  return shown.empty() ? nullptr : shown.back();
}

// The outline frames lie inside the 16 x 16 cell, so a covering texture
// hides them; a sheet with larger frames hides nothing.
bool OutlinesInsideCell(const Image& linesImage) {
  const int w = linesImage.frameWidth > 0 ? linesImage.frameWidth : linesImage.width;
  const int h = linesImage.frameHeight > 0 ? linesImage.frameHeight : linesImage.height;
  return w <= kCellSize && h <= kCellSize;
}

}  // namespace

void DrawMap(const MapContent& map, int editMode, const Image& linesImage, Canvas& canvas, MapLayerRule rule) {
  // Only what can reach the window is rendered; the rest would leave the
  // picture unchanged. Layers drawn at alpha 0 are skipped for the same reason.
  const WorldRect view = VisibleWorldRect(canvas);
  const bool all = rule == MapLayerRule::kAllFullStrength;
  const int mode = editMode;
  const bool floorsShown = all || mode == kModeFloors;
  const bool ceilingsShown = all || mode == kModeCeilings;
  // Each layer is drawn in the mode that shows it at full strength.
  const int floorMode = all ? kModeFloors : mode;
  const int tileMode = all ? kModeTiles : mode;
  const int ceilingMode = all ? kModeCeilings : mode;

  OpaqueFrames opaque;
  const TSector* lastFloorDrawn = nullptr;
  if (floorsShown) lastFloorDrawn = DrawSectorsOfClass(map.sectors, 0, floorMode, view, canvas, opaque);

  // Tiles draw at alpha 1 only in tiles mode; dimmed ones cover nothing.
  const bool outlinesInside = OutlinesInsideCell(linesImage);
  const bool tilesCover = tileMode == kModeTiles && outlinesInside;
  // A tile's look is its number; 0 draws none.
  const TTile* lastTileDrawn = DrawSquares(
      map.tiles, view, [](const TTile& t) { return uint32_t{t.id}; }, [](const TTile& t) { return t.id == 0; },
      [&](const TTile& t) { return tilesCover && opaque(t.texture); },
      [&](const TTile& t) { t.Render(canvas, tileMode, linesImage); });

  const TSector* lastCeilingDrawn = nullptr;
  if (ceilingsShown) lastCeilingDrawn = DrawSectorsOfClass(map.sectors, 1, ceilingMode, view, canvas, opaque);

  const TThing* lastThingDrawn = DrawSquares(
      map.things, view, [](const TThing& t) { return uint32_t{t.flag} << 8 | t.angle; },
      [](const TThing&) { return false; }, [&](const TThing& t) { return outlinesInside && opaque(t.texture); },
      [&](const TThing& t) { t.Render(canvas, linesImage); });

  // The colour and alpha in force afterwards are those the last Render in
  // layer order leaves. When that entity was skipped, render it now: it is
  // off-screen or hidden, so it only sets the drawing state.
  if (const TThing* thing = map.things.Last()) {
    if (thing != lastThingDrawn) thing->Render(canvas, linesImage);
    return;
  }
  if (const TSector* ceiling = map.sectors.LastOfClass(1)) {
    if (ceiling != lastCeilingDrawn) ceiling->Render(canvas, ceilingMode);
    return;
  }
  if (const TTile* tile = map.tiles.Last()) {
    if (tile != lastTileDrawn) tile->Render(canvas, tileMode, linesImage);
    return;
  }
  if (const TSector* floor = map.sectors.LastOfClass(0)) {
    if (floor != lastFloorDrawn) floor->Render(canvas, floorMode);
  }
}

}  // namespace kelmar
