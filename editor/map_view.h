// The map view's picture: the background grid and the map layers of the
// editor's lists under the editor's camera.
#pragma once

namespace kelmar {

struct Editor;
class Canvas;
class DrawInterrupt;
class MapPainter;

// How every map view starts: blend on, the origin at minus the camera, then
// the background grid in the colour and alpha in force.
void DrawGridAtCamera(const Editor& editor, Canvas& canvas);

// Draws the map layers as the edit mode shows them (through `painter`, which
// the caller keeps for this editor's map) and sets largestId to the
// highest tile id in the map (the value the tile panel shows). False when
// `interrupt` stopped the drawing (largestId is then left as it was).
bool DrawMapSettingLargestId(Editor& editor, MapPainter& painter, Canvas& canvas,
                             DrawInterrupt* interrupt = nullptr);

}  // namespace kelmar
