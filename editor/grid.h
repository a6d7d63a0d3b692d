// The background grid of the map view: the built-in cell tiled over the
// window. Draws only; reads the camera through the canvas origin.
#pragma once

namespace kelmar {
struct Editor;
class Canvas;

// The grid cell repeated over the window through the camera, in whatever
// colour and alpha the previous drawing left in force.
void DrawBackgroundGrid(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
