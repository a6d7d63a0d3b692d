#include "editor/overlay.h"

#include <string>

#include "editor/edit_modes.h"
#include "editor/editor.h"
#include "map/map_file.h"
#include "platform/canvas.h"

namespace kelmar {

std::string MapName(const Editor& editor) { return MapName(editor.episodeNumber, editor.mapNumber); }

const char* ModeTitle(EditMode mode) {
  const EditModeRow* row = FindRow(mode);
  return row != nullptr ? row->title : nullptr;
}

void DrawStatusOverlay(const Editor& editor, Canvas& canvas) {
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1.0f);
  // Positions are screen positions plus the camera: the origin takes the
  // camera off again, so the texts stay put while the map scrolls.
  const float cx = static_cast<float>(editor.cameraX);
  const float cy = static_cast<float>(editor.cameraY);

  const std::string name = MapName(editor);
  canvas.DrawText(cx + 764 - Canvas::TextWidth(name), cy + 4, name);

  const std::string cursor = "X: " + std::to_string(editor.cursorX) + " Y: " + std::to_string(editor.cursorY);
  canvas.DrawText(cx + 4, cy + 560, cursor);

  if (const char* title = ModeTitle(editor.editMode))
    canvas.DrawText(cx + 384 - Canvas::TextWidth(title) / 2, cy, title);
}

}  // namespace kelmar
