// The thing tool (things mode): places, erases and picks things at the cursor
// and steps the flag and facing new things get; its marker and panel.
#pragma once

namespace kelmar {
struct Editor;
class Input;
class Canvas;

// Things mode: place, erase or pick on clicks, then F/G and the arrows.
// Side effects beyond the things list: a pick sets the current texture and
// the flag and facing new things get.
void ThingToolStep(Editor& editor, Input& input);
// The blue square outline at the cursor, tinted by the colour in force.
void DrawThingMarker(const Editor& editor, Canvas& canvas);
// Current texture, facing line, thing flag. Leaves white at full alpha in force.
void DrawThingPanel(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
