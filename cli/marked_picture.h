// A picture of a map with areas outlined by kind: the changes of a diff, the
// conflicts of a merge. The map is drawn as kelmar-render draws it (every
// layer at full strength); each outline is a colour of a palette chosen to
// stay apart for colour-blind eyes, and the kinds differ in line pattern
// too, so they read even without colour:
//   added    blue (0,114,178), solid
//   removed  vermilion (213,94,0), dashed
//   changed  yellow (240,228,66), solid, doubled
//   moved    reddish purple (204,121,167), dotted
//   conflict orange (230,159,0), solid, thick
// Every outline has a black rim so it shows on any texture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/map_records.h"
#include "map/world_rect.h"
#include "platform/line_sink.h"

namespace kelmar {

enum class AreaMark : uint8_t { kAdded, kRemoved, kChanged, kMoved, kConflict };

struct MarkedArea {
  RecordArea area;
  AreaMark mark;
};

// The PNG bytes of the map file `data` drawn over `region`, or by default
// over the marked areas and two cells around them, with the outlines on top.
// `textures` is the texture folder, empty for none. nullopt, with the reason
// in *problem, when the picture would be too large or empty; `sizeAdvice`
// follows a "too large" (see RenderAreaProblem).
std::optional<std::vector<uint8_t>> DrawMarkedMap(const uint8_t* data, size_t size, const std::string& textures,
                                                  const std::optional<WorldRect>& region,
                                                  const std::vector<MarkedArea>& marks, const LineSink& warn,
                                                  std::string_view sizeAdvice, std::string* problem);

}  // namespace kelmar
