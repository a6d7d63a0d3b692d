#pragma once
struct Editor;
class Canvas;

// The map layers, each in list order: floors, tiles (recomputing largestId),
// ceilings, things. Leaves scale (1, 1).
void DrawMap(Editor& editor, Canvas& canvas);
