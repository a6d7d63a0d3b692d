// The tile tool (tiles mode): erases, paints and picks tiles at the cursor and
// steps the brush's flag and id; its marker and the texture panel.
#pragma once

namespace kelmar {
struct Editor;
class TTile;
class Input;
class Canvas;

// Tiles mode: erase, paint or pick at the cursor, then F/G/Z/X on the brush.
// Side effects beyond the tiles list: the brush moves to the cursor and takes
// the current texture; a pick copies the tile's look into the brush and makes
// its texture the current one.
void TileToolStep(Editor& editor, Input& input);
// The tile brush moved to the cursor with the current texture, as the tile
// and sector tools leave it every step; returns it.
TTile& MoveBrushToCursor(Editor& editor);
// The brush's outline frame at the cursor, in the colour in force (magenta).
void DrawTileMarker(const Editor& editor, Canvas& canvas);
// Current texture, brush flag and id, largest id (tiles, ceilings, floors).
// Leaves white at full alpha in force.
void DrawTexturePanel(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
