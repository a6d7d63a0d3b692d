#include "editor/map_view.h"

#include "editor/editor.h"
#include "map/map_drawing.h"

namespace kelmar {

void DrawMapSettingLargestId(Editor& editor, Canvas& canvas) {
  DrawMap(editor, editor.editMode, editor.linesImage, canvas);
  // Kept from per-id counts: the same value a walk over every tile finds.
  editor.largestId = editor.tiles.LargestId();
}

}  // namespace kelmar
