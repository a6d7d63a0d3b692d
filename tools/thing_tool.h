#pragma once

namespace kelmar {
struct Editor;
class Input;
class Canvas;

// Things mode: place, erase or pick on clicks, then F/G and the arrows.
void ThingToolStep(Editor& editor, Input& input);
// The blue square outline at the cursor, tinted by the colour in force.
void DrawThingMarker(const Editor& editor, Canvas& canvas);
// Current texture, facing line, thing flag.
void DrawThingPanel(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
