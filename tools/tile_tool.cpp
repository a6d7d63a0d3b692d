#include "tools/tile_tool.h"

#include <string>

#include "editor/editor.h"
#include "platform/canvas.h"
#include "platform/input.h"
#include "platform/keys.h"

namespace kelmar {

namespace {

void CopyLookInto(TTile& brush, const TTile& from) {
  brush.orientation = from.orientation;
  brush.texture = static_cast<const Image*>(from.texture);  // the image only: tools never copy a kept name
  brush.textureIndex = from.textureIndex;
  brush.flag = from.flag;
  brush.id = from.id;
}

}  // namespace

TTile& MoveBrushToCursor(Editor& editor) {
  TTile& brush = editor.brushTile;
  brush.texture = editor.currentTexture;
  brush.textureIndex = editor.currentTextureIndex;
  brush.x = editor.cursorX;
  brush.y = editor.cursorY;
  return brush;
}

void TileToolStep(Editor& editor, Input& input) {
  TTile& brush = MoveBrushToCursor(editor);

  const bool left = input.MouseHeld(kMouseLeft);
  const bool right = input.MouseHeld(kMouseRight);
  const bool shift = input.KeyHeld(kKeyLeftShift);

  if ((left || right) && shift) {
    editor.tiles.RemoveAt(editor.cursorX, editor.cursorY);
  } else if (left) {
    // One tile per painted cell: duplicates from a map file go too.
    editor.tiles.RemoveAt(editor.cursorX, editor.cursorY);
    editor.tiles.Append(brush);
  } else if (input.MouseHits(kMouseRight) != 0) {
    // The right click is read only here, so one made while painting waits.
    if (const TTile* picked = editor.tiles.LastAt(editor.cursorX, editor.cursorY)) {
      CopyLookInto(brush, *picked);
      editor.currentTexture = picked->texture;
      editor.currentTextureIndex = picked->textureIndex;
    }
  }

  // Byte fields: stepping wraps modulo 256.
  if (input.KeyHits(kKeyF) != 0) --brush.flag;
  if (input.KeyHits(kKeyG) != 0) ++brush.flag;
  if (input.KeyHits(kKeyZ) != 0) --brush.id;
  if (input.KeyHits(kKeyX) != 0) ++brush.id;
}

void DrawTileMarker(const Editor& editor, Canvas& canvas) {
  // Unlike a tile, the marker ignores the flag: always the brush's own frame.
  const TTile& brush = editor.brushTile;
  canvas.DrawImage(editor.linesImage, brush.orientation, static_cast<float>(brush.x),
                   static_cast<float>(brush.y));
}

void DrawTexturePanel(const Editor& editor, Canvas& canvas) {
  // Fixed in the window: the origin is minus the camera, so add it back.
  const float left = static_cast<float>(editor.cameraX);
  const float top = static_cast<float>(editor.cameraY);
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1.0f);
  if (editor.currentTexture != nullptr) canvas.DrawImage(*editor.currentTexture, 0, left + 32, top + 24);
  canvas.DrawText(left + 4, top + 4, "CURRENT TEXTURE:");
  canvas.DrawText(left + 4, top + 96, "FLAG: " + std::to_string(editor.brushTile.flag));
  canvas.DrawText(left + 4, top + 128, "ID: " + std::to_string(editor.brushTile.id));
  canvas.DrawText(left + 4, top + 160, "LARGEST ID: " + std::to_string(editor.largestId));
}

}  // namespace kelmar
