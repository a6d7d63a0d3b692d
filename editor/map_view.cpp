#include "editor/map_view.h"

#include <cstdint>

#include "editor/editor.h"
#include "editor/grid.h"
#include "platform/canvas.h"
#include "map/map_drawing.h"

namespace kelmar {

void DrawGridAtCamera(const Editor& editor, Canvas& canvas) {
  canvas.SetBlend(true);
  canvas.SetOrigin(static_cast<float>(-static_cast<int64_t>(editor.cameraX)),
                   static_cast<float>(-static_cast<int64_t>(editor.cameraY)));
  DrawBackgroundGrid(editor, canvas);
}

bool DrawMapSettingLargestId(Editor& editor, Canvas& canvas, DrawInterrupt* interrupt) {
  if (!DrawMap(editor, editor.editMode, editor.linesImage, canvas, MapLayerRule::kByEditMode, &editor.drawMemo,
               interrupt))
    return false;
  // Kept from per-id counts: the same value a walk over every tile finds.
  editor.largestId = editor.tiles.LargestId();
  return true;
}

}  // namespace kelmar
