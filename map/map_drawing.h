#pragma once
struct Editor;
class Canvas;

// The map layers, each in list order: floors, tiles (recomputing largestId),
// ceilings, things. Leaves scale (1, 1).
void DrawMap(Editor& editor, Canvas& canvas);

// Which layers show and how strongly. The editor always draws by edit mode;
// pictures of a whole map (kelmar-render) show every layer at full strength:
// floors, tiles at alpha 1, ceilings, things, whatever editMode holds.
enum class MapLayerRule { kByEditMode, kAllFullStrength };
void DrawMap(Editor& editor, Canvas& canvas, MapLayerRule rule);
