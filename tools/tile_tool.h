#pragma once

namespace kelmar {
struct Editor;
class Input;
class Canvas;

// Tiles mode: erase, paint or pick at the cursor, then F/G/Z/X on the brush.
void TileToolStep(Editor& editor, Input& input);
// The brush's outline frame at the cursor, in the colour in force (magenta).
void DrawTileMarker(const Editor& editor, Canvas& canvas);
// Current texture, brush flag and id, largest id (tiles, ceilings, floors).
void DrawTexturePanel(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
