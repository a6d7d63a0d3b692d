#include "map/map_drawing.h"

#include "editor/editor.h"
#include "platform/canvas.h"

namespace {

// What a tile or thing can cover from its (x, y): the 16 x 16 cell, the
// number (up to three 8 x 16 glyphs from x + 4, y + 2) and the facing line.
// Generous on purpose; this only decides what is not worth drawing.
constexpr double kEntityReachX = 32;
constexpr double kEntityReachY = 20;
constexpr double kMargin = 2;

// The world rectangle the window shows under the canvas origin.
struct VisibleWorld {
  double left, top;

  explicit VisibleWorld(const Canvas& canvas)
      : left(-static_cast<double>(canvas.OriginX())), top(-static_cast<double>(canvas.OriginY())) {}

  // False only when nothing an entity at (x, y) draws can reach the window.
  bool MayShow(int x, int y) const {
    const double wx = x, wy = y;
    return wx + kEntityReachX + kMargin > left && wx - kMargin < left + Canvas::kWidth &&
           wy + kEntityReachY + kMargin > top && wy - kMargin < top + Canvas::kHeight;
  }
};

const TSector* LastSectorOfClass(const SectorList& sectors, int sectorClass) {
  const TSector* last = nullptr;
  sectors.ForEach([&](const TSector& s) {
    if (s.sectorClass == sectorClass) last = &s;
  });
  return last;
}

void DrawSectorsOfClass(const SectorList& sectors, int sectorClass, int editMode, Canvas& canvas) {
  // Each sector draws only the copies the window can show.
  sectors.ForEach([&](const TSector& s) {
    if (s.sectorClass == sectorClass) s.Render(canvas, editMode);
  });
}

}  // namespace

void DrawMap(Editor& editor, Canvas& canvas) {
  const VisibleWorld view(canvas);
  const int mode = editor.editMode;
  const bool floorsShown = mode == kModeFloors;
  const bool ceilingsShown = mode == kModeCeilings;

  if (floorsShown) DrawSectorsOfClass(editor.sectors, 0, mode, canvas);

  int largestId = 0;
  const TTile* lastTile = nullptr;
  bool lastTileDrawn = false;
  editor.tiles.ForEach([&](const TTile& t) {
    if (t.id > largestId && t.id != 255) largestId = t.id;
    lastTile = &t;
    lastTileDrawn = view.MayShow(t.x, t.y);
    if (lastTileDrawn) t.Render(canvas, mode, editor.linesImage);
  });
  editor.largestId = largestId;

  if (ceilingsShown) DrawSectorsOfClass(editor.sectors, 1, mode, canvas);

  const TThing* lastThing = nullptr;
  bool lastThingDrawn = false;
  editor.things.ForEach([&](const TThing& t) {
    lastThing = &t;
    lastThingDrawn = view.MayShow(t.x, t.y);
    if (lastThingDrawn) t.Render(canvas, editor.linesImage);
  });

  // The colour and alpha in force afterwards are those the last Render in
  // layer order leaves. When that entity was skipped, render it now: it is
  // off-screen or hidden, so it only sets the drawing state.
  if (lastThing) {
    if (!lastThingDrawn) lastThing->Render(canvas, editor.linesImage);
    return;
  }
  if (const TSector* ceiling = LastSectorOfClass(editor.sectors, 1)) {
    if (!ceilingsShown) ceiling->Render(canvas, mode);
    return;
  }
  if (lastTile) {
    if (!lastTileDrawn) lastTile->Render(canvas, mode, editor.linesImage);
    return;
  }
  if (const TSector* floor = LastSectorOfClass(editor.sectors, 0)) {
    if (!floorsShown) floor->Render(canvas, mode);
  }
}
