// Pictures of a whole map without a display: the editor's own grid and map
// layers drawn canvas by canvas with the camera moved, copied into one image.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "map/world_rect.h"
#include "platform/image.h"

namespace kelmar {

struct Editor;

enum class RenderLayers {
  kTiles,     // the editor's view in tiles mode
  kCeilings,  // ... ceilings mode
  kFloors,    // ... floors mode
  kThings,    // ... things mode
  kAll,       // every layer at full strength
};

// Limits on the picture, checked before anything is allocated.
constexpr int64_t kMaxRenderSide = 16384;
constexpr int64_t kMaxRenderBytes = int64_t{256} << 20;
constexpr int kMaxRenderScale = 8;

// The world area a picture shows by default: every entity's cells plus one
// cell of margin, clamped to the Int coordinates a camera can take. An empty
// map gives the editor's starting view.
WorldRect DefaultRenderArea(const Editor& editor);

// Why `area` at `scale` cannot be drawn (too large, empty, beyond the
// coordinate range), or nullopt when it can.
std::optional<std::string> RenderAreaProblem(const WorldRect& area, int scale);

// Draws `area` (world pixels) enlarged `scale` times by pixel replication.
// The area must have passed RenderAreaProblem.
Image RenderMapArea(Editor& editor, const WorldRect& area, int scale, RenderLayers layers);

// One canvas exactly as the editor's map view draws it at this camera,
// without the cursor marker, panel or status overlay.
class Canvas;
class MapPainter;
void DrawMapViewAt(Editor& editor, MapPainter& painter, Canvas& canvas, int cameraX, int cameraY,
                   RenderLayers layers);

}  // namespace kelmar
