/*
 * Draws the map view's base: DrawGridAtCamera sets blend and an origin at minus the camera, then
 * the grid; DrawMapSettingLargestId draws the mode's layers through the caller's painter and only
 * then refreshes largestId.
 */
#include "editor/map_view.h"

#include <cstdint>

#include "editor/editor.h"
#include "editor/grid.h"
#include "platform/canvas.h"
#include "editor/edit_modes.h"
#include "view/map_painter.h"

namespace kelmar {

void DrawGridAtCamera(const Editor& editor, Canvas& canvas) {
  canvas.SetBlend(true);
  // Negating through int64_t keeps a camera at INT_MIN from overflowing.
  canvas.SetOrigin(static_cast<float>(-static_cast<int64_t>(editor.cameraX)),
                   static_cast<float>(-static_cast<int64_t>(editor.cameraY)));
  DrawBackgroundGrid(editor, canvas);
}

bool DrawMapSettingLargestId(Editor& editor, MapPainter& painter, Canvas& canvas, DrawInterrupt* interrupt) {
  if (!painter.Draw(editor, RowOf(editor.editMode).layers, editor.linesImage, canvas, interrupt)) return false;
  // Kept from per-id counts: the same value a walk over every tile finds.
  editor.largestId = editor.tiles.LargestId();
  return true;
}

}  // namespace kelmar
