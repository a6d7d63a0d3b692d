// The palette screen's frame: the keys and clicks that scroll it, choose a
// texture and close it, then its picture.
#pragma once

namespace kelmar {

struct Editor;
class Input;
class Canvas;

// One palette frame: Tab closes, W/S scroll, a left click on a texture
// chooses it (currentTexture, currentTextureIndex) and closes the palette.
// The cursor fields hold the palette cell under the pointer.
void PaletteStep(Editor& editor, Input& input, Canvas& canvas);
// The two halves of a step: the keys and clicks, then the picture.
void PaletteInput(Editor& editor, Input& input);
void DrawPaletteScreen(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
