#pragma once

namespace kelmar {
struct Editor;
class Input;
class Canvas;

// Ceilings and floors modes: erase, paint or pick sectors of the mode's class.
void SectorToolStep(Editor& editor, Input& input);
// A translucent magenta square over the cursor cell.
void DrawSectorMarker(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
