// Pictures of a whole map without a display: the editor's own grid and map
// layers drawn canvas by canvas with the camera moved, copied into one image.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The layers a picture of every layer at full strength shows (--layers);
// they are drawn in the map drawing's order whatever order they were named in.
struct LayerChoice {
  bool floors = true, tiles = true, ceilings = true, things = true;
};

// Takes the entities of the layers not chosen out of the editor's lists, so
// that drawing with RenderLayers::kAll shows the chosen layers only, each as
// it shows among all of them. Sectors of the classes never drawn are kept.
void KeepOnlyLayers(Editor& editor, const LayerChoice& choice);

// Limits on the picture, checked before anything is allocated.
constexpr int64_t kMaxRenderSide = 16384;
constexpr int64_t kMaxRenderBytes = int64_t{256} << 20;
constexpr int kMaxRenderScale = 8;

// The world area a picture shows by default: every entity's cells plus one
// cell of margin, clamped to the Int coordinates a camera can take. An empty
// map gives the editor's starting view.
WorldRect DefaultRenderArea(const Editor& editor);

// Why `area` at `scale` cannot be drawn (too large, empty, beyond the
// coordinate range), or nullopt when it can. `sizeAdvice` follows a "too
// large", after "; ": what the calling program's user can do about it.
std::optional<std::string> RenderAreaProblem(const WorldRect& area, int scale, std::string_view sizeAdvice);

// Draws `area` (world pixels) enlarged `scale` times by pixel replication.
// The area must have passed RenderAreaProblem.
Image RenderMapArea(Editor& editor, const WorldRect& area, int scale, RenderLayers layers);

// `picture` resized to the largest size within maxWidth x maxHeight that
// keeps its proportions (each side at least one pixel). Shrinking averages
// the pixels each output pixel covers; growing repeats pixels, as --scale
// does, so map cells stay sharp.
Image FitPicture(const Image& picture, int maxWidth, int maxHeight);

// One canvas exactly as the editor's map view draws it at this camera,
// without the cursor marker, panel or status overlay.
class Canvas;
class MapPainter;
void DrawMapViewAt(Editor& editor, MapPainter& painter, Canvas& canvas, int cameraX, int cameraY,
                   RenderLayers layers);

}  // namespace kelmar
