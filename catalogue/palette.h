#pragma once
struct Editor;
class Input;
class Canvas;

// One palette frame: Tab closes, W/S scroll, a left click chooses, and every
// texture is drawn in its 64 x 64 cell with the cell under the pointer lit.
void PaletteStep(Editor& editor, Input& input, Canvas& canvas);
