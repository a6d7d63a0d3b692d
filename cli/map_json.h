// The JSON form of a map: what the editor reads from a map file, for scripts
// in any language, and back. Layout and rules: docs/map-json.md.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmar {

struct MapContent;
class Catalogue;
class TextureNames;

// The map lists as JSON text. `names` holds each entity's texture name
// as the file spells it, in list order (see ReadMapBytes). With a catalogue,
// every entity also says which texture index its name resolves to, or null
// when it matches nothing.
std::string MapToJson(const MapContent& map, const std::vector<std::string>& names,
                      const TextureNames* catalogue);

// Fills the map lists from JSON text and `names` with the texture names used
// (names only, no images), so that SerializeMap writes them as given.
// Invalid input gives an error naming the path of the bad value
// ("tiles[3].flag: 300 is not a byte") and leaves the lists in an
// unspecified state.
std::optional<std::string> ReadMapJson(std::string_view text, MapContent& map, Catalogue& names);

}  // namespace kelmar
