// The map view's picture: the map layers of the editor's lists by edit mode.
#pragma once

namespace kelmar {

struct Editor;
class Canvas;

// Draws the map layers as the edit mode shows them and sets largestId to the
// highest tile id in the map (the value the tile panel shows).
void DrawMapSettingLargestId(Editor& editor, Canvas& canvas);

}  // namespace kelmar
