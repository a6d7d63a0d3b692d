// The map view's status text (map name, cursor position, mode title) and the
// names it is made of. Draws and formats only; changes no editor state.
#pragma once
#include <string>

namespace kelmar {

struct Editor;
enum class EditMode;
class Canvas;

// Map name top right, cursor position bottom left, mode title top centre.
void DrawStatusOverlay(const Editor& editor, Canvas& canvas);

std::string MapName(const Editor& editor);     // "E1M1"
const char* ModeTitle(EditMode mode);          // "EDITING: TILES", ... or nullptr

}  // namespace kelmar
