// The map's layers at full strength drawn entity by entity, without the map
// drawing's culling or pile handling: the reference pictures of whole-map
// renders are compared against.
#pragma once
#include "editor/editor.h"
#include "platform/canvas.h"

namespace kelmar {

struct LayersShown {
  bool floors = true, tiles = true, ceilings = true, things = true;
};

inline void DrawLayersByHand(const Editor& editor, Canvas& canvas, int cameraX, int cameraY,
                             LayersShown shown = {}) {
  canvas.Clear();
  canvas.SetBlend(true);
  canvas.SetOrigin(static_cast<float>(-cameraX), static_cast<float>(-cameraY));
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1);
  canvas.DrawTiled(editor.gridImage);
  if (shown.floors)
    editor.sectors.ForEach([&](const TSector& s) {
      if (s.sectorClass == 0) s.Render(canvas, LayerStyle{});
    });
  if (shown.tiles) editor.tiles.ForEach([&](const TTile& t) { t.Render(canvas, LayerStyle{}, editor.linesImage); });
  if (shown.ceilings)
    editor.sectors.ForEach([&](const TSector& s) {
      if (s.sectorClass == 1) s.Render(canvas, LayerStyle{});
    });
  if (shown.things) editor.things.ForEach([&](const TThing& t) { t.Render(canvas, LayerStyle{}, editor.linesImage); });
}

}  // namespace kelmar
