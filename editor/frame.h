// One frame of the editor: input, tool, drawing, then save or load.
#pragma once

namespace kelmar {

struct Editor;
class Input;
class Canvas;

// Runs one whole frame (everything but presenting) on the editor state.
void RunFrame(Editor& editor, Input& input, Canvas& canvas);

// The map view's global keys: mode keys, map name, Tab, camera, R, cursor.
void MapViewKeys(Editor& editor, Input& input);

}  // namespace kelmar
