// One frame of the editor: input, tool, drawing, then save or load.
#pragma once

namespace kelmar {

struct Editor;
class Input;
class Canvas;
class DrawInterrupt;
class MapPainter;

// Runs one whole frame (everything but presenting) on the editor state:
// StepFrame, DrawFrame, FinishFrame. Without a painter, one made for the
// frame draws it: the same picture, without what a kept one remembers.
void RunFrame(Editor& editor, MapPainter& painter, Input& input, Canvas& canvas);
void RunFrame(Editor& editor, Input& input, Canvas& canvas);

enum class FrameView { kMap, kPalette };
// Input and tools; returns the view this frame shows.
FrameView StepFrame(Editor& editor, Input& input);
// Clears the canvas and draws the view; reads input no more. The canvas's
// colour and alpha carry over from the previous drawing on purpose (the grid
// is drawn in them); docs/architecture.md has the whole order. False when
// `interrupt` stopped the map's drawing: the picture is half done, to drop.
bool DrawFrame(Editor& editor, MapPainter& painter, Canvas& canvas, FrameView view,
               DrawInterrupt* interrupt = nullptr);
// Over the map layers: the edit mode's cursor marker, then its side panel.
void DrawMarkerAndPanel(Editor& editor, Canvas& canvas);
// O saves, else U loads.
void FinishFrame(Editor& editor, Input& input);

// The map view's global keys: mode keys, map name, Tab, camera, R, then the
// cursor. A mode key or Tab also flushes every pending key and click, so
// nothing read after it in the same frame sees them.
void MapViewKeys(Editor& editor, Input& input);

}  // namespace kelmar
