// Drawing a map's layers onto the canvas: floors, tiles, ceilings, things,
// each in list order, only what can reach the window.
#pragma once
#include "map/map_content.h"
#include "platform/image.h"
#include "map/square_piles.h"

namespace kelmar {

class Canvas;
class DrawInterrupt;

// Which layers show and how strongly. The editor always draws by edit mode;
// pictures of a whole map (kelmar-render) show every layer at full strength:
// floors, tiles at alpha 1, ceilings, things, whatever editMode holds.
enum class MapLayerRule { kByEditMode, kAllFullStrength };

// Draws the layers of `map` as `editMode` shows them. The picture and the
// drawing state left behind (colour, alpha of the last entity in layer
// order) are those of drawing every entity; scale is left at (1, 1).
// Piles under the window cost what the window shows (square_piles.h); a
// caller that draws the same map frame after frame passes a memo it keeps,
// so an unchanged pile is not looked through again. With `interrupt`
// (draw_interrupt.h) the drawing may be given up: it then returns false and
// the canvas holds a picture to drop.
bool DrawMap(const MapContent& map, int editMode, const Image& linesImage, Canvas& canvas,
             MapLayerRule rule = MapLayerRule::kByEditMode, MapDrawMemo* memo = nullptr,
             DrawInterrupt* interrupt = nullptr);

}  // namespace kelmar
