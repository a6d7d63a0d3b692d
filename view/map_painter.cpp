#include "view/map_painter.h"

#include "platform/editor_constants.h"
#include "view/visible_world.h"
#include "platform/canvas.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "platform/draw_interrupt.h"
#include "view/painter_tuning.h"
#include "map/drawn_area.h"
#include "view/opaque_cover.h"
#include "view/opaque_frames.h"
#include "view/square_piles.h"

namespace kelmar {

namespace {

// Whether two sectors draw exactly the same (their class aside).
bool SameDraw(const TSector& a, const TSector& b) {
  return a.x == b.x && a.y == b.y && a.x1 == b.x1 && a.y1 == b.y1 && a.texture == b.texture &&
         a.lightLevel == b.lightLevel;
}

// Holds the grids of the newest sectors, `shown` (newest first, each drawn
// as one grid), and asks whether they settle the whole window. If so they
// stay held; if not they are dropped, undrawn, to be drawn again in turn.
bool NewestSettleTheWindow(const std::vector<const TSector*>& shown, const LayerStyle& style, Canvas& canvas,
                           DrawInterrupt& stop) {
  const size_t mark = canvas.HeldGridCount();
  for (size_t i = shown.size(); i-- > 0 && !stop.Stopped();) shown[i]->Render(canvas, style, &stop);
  if (!stop.Stopped() && canvas.HeldGridsSettleAll(mark, stop)) return true;
  canvas.DropHeldGrids(mark);
  return false;
}

// Draws the sectors of one class that can show in `view`, in list order;
// returns the last one drawn. Walks them newest first, leaves out a sector
// whose every pixel newer opaque ones replace (opaque_cover.h) and stops
// once they replace the whole window: nothing under them would remain. In
// a run of identical draws (among those left) only the newest
// kSettledRepeats count: each is the same monotone map of every channel of
// every pixel, and such a map's repeats settle (f^256 = f^255), so older
// ones change nothing. The newest is always drawn, so the drawing state
// left is its own. When the newest kGridsAskedToSettle are all copy grids
// and settle every pixel of the window, the walk ends there: whatever older
// ones put beneath, those grids turn it into the same colours.
const TSector* DrawSectorsOfClass(const SectorList& sectors, int sectorClass, const LayerStyle& style,
                                  const WorldRect& view, Canvas& canvas, OpaqueFrames& opaque, DrawInterrupt& stop) {
  std::vector<const TSector*> shown;  // newest first
  size_t repeats = 0;
  size_t grids = 0;  // of the shown, drawn as one copy grid each
  bool settled = false;
  OpaqueCover cover(canvas, style);
  canvas.HoldGrids();
  sectors.ForEachInRectNewestFirst(view, [&](const TSector& s) {
    if (s.sectorClass != sectorClass) return true;
    PixelRect reach{};
    if (cover.Active()) {
      reach = cover.Reach(s);
      if (cover.Any() && cover.Hides(reach)) return true;
    }
    if (!shown.empty() && SameDraw(*shown.back(), s)) {
      if (++repeats >= kSettledRepeats) return true;
    } else {
      repeats = 0;
    }
    shown.push_back(&s);
    if (s.DrawsAsOneGrid(style)) ++grids;
    if (grids == kGridsAskedToSettle && shown.size() == grids) {
      settled = NewestSettleTheWindow(shown, style, canvas, stop);
      if (settled || stop.Stopped()) return false;
    }
    if (!cover.Active()) return true;
    cover.Add(cover.Replaced(s, reach, opaque));
    return !cover.WholeWindow();
  });
  // Deep copy grids are kept and worked out together, from the newest down:
  // where the newer sectors settle a pixel, the older ones cost nothing.
  if (!settled)
    for (size_t i = shown.size(); i-- > 0 && !stop.Stopped();) shown[i]->Render(canvas, style, &stop);
  canvas.ResolveGrids(stop);
  return shown.empty() ? nullptr : shown.front();
}

// What one tile or thing writes at most: its cell twice over (texture and
// outline) and a few glyphs.
constexpr int64_t kSquarePixels = 3 * kCellSize * kCellSize;

bool WholeAndNearZero(float origin) {
  constexpr float kExact = 1 << 22;
  return std::fabs(origin) < kExact && origin == std::floor(origin);
}

// Draws the tiles or things that can show in `view`, in list order, leaving
// out what the pile rules (square_piles.h) find hidden or settled; returns
// the last one drawn. draw(e, partOnly) renders e, or only the part the
// pile rules ask of it (a tile's number).
template <class T, class Draw>
const T* DrawSquares(const MapList<T>& list, const WorldRect& view, const SquareLayerStyle& style,
                     SquarePileMemo& memo, OpaqueFrames& opaque, Canvas& canvas, DrawInterrupt& stop, Draw draw) {
  std::vector<uint32_t> slots;
  const auto cells = list.CellsReaching(view);
  const bool perCell = list.FullyIndexed() && cells.cx0 <= cells.cx1 && cells.cy0 <= cells.cy1 &&
                       static_cast<uint64_t>(cells.cx1 - cells.cx0 + 1) *
                               static_cast<uint64_t>(cells.cy1 - cells.cy0 + 1) <=
                           std::max<uint64_t>(list.SlotCount(), kWindowCells);
  if (!perCell) {
    // Some entries not indexed yet (during a bulk append): all of them.
    const T* last = nullptr;
    list.ForEachInRect(view, [&](const T& e) {
      if (stop.Stop(kSquarePixels)) return;
      draw(e, false);
      last = &e;
    });
    return last;
  }
  for (int64_t cy = cells.cy0; cy <= cells.cy1; ++cy)
    for (int64_t cx = cells.cx0; cx <= cells.cx1; ++cx) {
      if (list.CellEmpty(cx, cy)) continue;
      if (stop.Stop(kSquarePixels)) return nullptr;
      CellAnswer& answer = memo.KeptInCell(list, style, opaque, cx, cy);
      // No other draw of the layer reaches a pile: drawn here, out of turn.
      if (answer.pile && DrawnArea(list.AtSlot(answer.pile->Slots().front())).Intersects(view))
        memo.DrawPile(*answer.pile, canvas, [&](uint32_t slot, bool partOnly) {
          if (!stop.Stop(kSquarePixels)) draw(list.AtSlot(slot), partOnly);
        });
      for (uint32_t slot : answer.drawn)
        if (DrawnArea(list.AtSlot(slot)).Intersects(view)) slots.push_back(slot);
    }
  std::sort(slots.begin(), slots.end());
  for (uint32_t slot : slots) {
    if (stop.Stop(kSquarePixels)) return nullptr;
    draw(list.AtSlot(slot), false);
  }
  return slots.empty() ? nullptr : &list.AtSlot(slots.back());
}

}  // namespace

bool MapPainter::Draw(const MapContent& map, const LayerStyles& styles, const Image& linesImage, Canvas& canvas,
                      DrawInterrupt* interrupt) {
  DrawInterrupt never;
  DrawInterrupt& stop = interrupt != nullptr ? *interrupt : never;
  // Only what can reach the window is rendered; the rest would leave the
  // picture unchanged. Hidden layers draw nothing at all.
  const WorldRect view = VisibleWorldRect(canvas);
  OpaqueFrames opaque;
  const TSector* lastFloorDrawn = nullptr;
  if (styles.floors.visible)
    lastFloorDrawn = DrawSectorsOfClass(map.sectors, 0, styles.floors, view, canvas, opaque, stop);

  // Settling is tried on scratch canvases placed by a whole origin.
  const bool settleAllowed = canvas.Blend() && WholeAndNearZero(canvas.OriginX()) && WholeAndNearZero(canvas.OriginY());
  // A tile's look is its number; 0 draws none. Dimmed ones cover nothing.
  const TTile* lastTileDrawn = nullptr;
  if (styles.tiles.visible)
    lastTileDrawn = DrawSquares(
        map.tiles, view,
        {.opaqueCovers = styles.tiles.Full(), .style = styles.tiles, .linesImage = &linesImage,
         .settleAllowed = settleAllowed},
        tiles_, opaque, canvas, stop, [&](const TTile& t, bool numberOnly) {
          numberOnly ? t.RenderNumber(canvas, styles.tiles) : t.Render(canvas, styles.tiles, linesImage);
        });

  const TSector* lastCeilingDrawn = nullptr;
  if (styles.ceilings.visible)
    lastCeilingDrawn = DrawSectorsOfClass(map.sectors, 1, styles.ceilings, view, canvas, opaque, stop);

  const TThing* lastThingDrawn = nullptr;
  if (styles.things.visible)
    lastThingDrawn = DrawSquares(
        map.things, view,
        {.opaqueCovers = styles.things.Full(), .style = styles.things, .linesImage = &linesImage,
         .settleAllowed = settleAllowed},
        things_, opaque, canvas, stop,
        // A thing is one part: never asked for less than the whole.
        [&](const TThing& t, bool) { t.Render(canvas, styles.things, linesImage); });

  if (stop.Stopped()) return false;

  // The colour and alpha in force afterwards are those the last Render in
  // layer order sets. When that entity was left out (off-screen, hidden,
  // under others), they are set from its fields, as its InkOf gives them.
  auto leave = [&](const auto* last, const auto* drawn, const Ink& ink) {
    if (last == drawn) return;
    canvas.SetColor(ink.r, ink.g, ink.b);
    canvas.SetAlpha(ink.alpha);
    canvas.SetScale(1, 1);
  };
  if (const TThing* thing = map.things.Last()) {
    leave(thing, lastThingDrawn, TThing::InkOf(styles.things));
  } else if (const TSector* ceiling = map.sectors.LastOfClass(1)) {
    leave(ceiling, lastCeilingDrawn, ceiling->InkOf(styles.ceilings));
  } else if (const TTile* tile = map.tiles.Last()) {
    leave(tile, lastTileDrawn, TTile::InkOf(styles.tiles));
  } else if (const TSector* floor = map.sectors.LastOfClass(0)) {
    leave(floor, lastFloorDrawn, floor->InkOf(styles.floors));
  }
  return true;
}

}  // namespace kelmar
