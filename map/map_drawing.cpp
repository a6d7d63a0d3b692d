#include "map/map_drawing.h"

#include "platform/editor_constants.h"
#include "map/visible_world.h"
#include "platform/canvas.h"

namespace kelmar {

namespace {

// Draws the sectors of one class that can show in `view`, in list order;
// returns the last one drawn.
const TSector* DrawSectorsOfClass(const SectorList& sectors, int sectorClass, int editMode, const WorldRect& view,
                                  Canvas& canvas) {
  const TSector* last = nullptr;
  // Each sector draws only the copies the window can show.
  sectors.ForEachInRect(view, [&](const TSector& s) {
    if (s.sectorClass != sectorClass) return;
    s.Render(canvas, editMode);
    last = &s;
  });
  return last;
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

  const TSector* lastFloorDrawn = nullptr;
  if (floorsShown) lastFloorDrawn = DrawSectorsOfClass(map.sectors, 0, floorMode, view, canvas);

  const TTile* lastTileDrawn = nullptr;
  map.tiles.ForEachInRect(view, [&](const TTile& t) {
    t.Render(canvas, tileMode, linesImage);
    lastTileDrawn = &t;
  });

  const TSector* lastCeilingDrawn = nullptr;
  if (ceilingsShown) lastCeilingDrawn = DrawSectorsOfClass(map.sectors, 1, ceilingMode, view, canvas);

  const TThing* lastThingDrawn = nullptr;
  map.things.ForEachInRect(view, [&](const TThing& t) {
    t.Render(canvas, linesImage);
    lastThingDrawn = &t;
  });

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
