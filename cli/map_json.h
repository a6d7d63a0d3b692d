// The JSON form of a map: what the editor reads from a map file, for scripts
// in any language, and back. Layout and rules: docs/map-json.md.
//
// Both directions stream: a map file becomes JSON record by record, handed
// on in pieces, and JSON becomes map file bytes record by record as it is
// parsed, without a document tree, the editor's lists or their index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmar {

struct MapContent;
class Catalogue;
class TextureNames;

// Receives output in pieces, in order; false stops the writing.
using TextSink = std::function<bool(std::string_view piece)>;

// The JSON text of a map file's bytes, read as the editor reads them (every
// record as ReadMapBytes loads it, texture names as the file spells them),
// given to `out` in pieces of about a megabyte. With a catalogue, every
// entity also says which texture index its name resolves to, or null when it
// matches nothing. False when `out` refused a piece.
bool WriteMapJson(const uint8_t* data, size_t size, const TextureNames* catalogue, const TextSink& out);

// A size the JSON WriteMapJson writes for these bytes cannot exceed, found
// without writing it: a count of the lines, each of which makes at most one
// record, and of the bytes, none of which takes more than six characters.
size_t MapJsonSizeBound(const uint8_t* data, size_t size);

// The same JSON for lists already in memory. `names` holds each entity's
// texture name as the file spells it, in list order (see ReadMapBytes).
std::string MapToJson(const MapContent& map, const std::vector<std::string>& names,
                      const TextureNames* catalogue);

// The map file bytes for JSON text, exactly as the editor would save the map
// it describes, into `mapBytes`. Invalid input gives an error naming the path
// of the bad value ("tiles[3].flag: 300 is not a byte"), and `mapBytes` is
// then unspecified.
std::optional<std::string> JsonToMapFile(std::string_view text, std::string& mapBytes);
// The same read by the full parser alone, without the quick paths that
// JsonToMapFile tries first; tests hold those to its results.
std::optional<std::string> JsonToMapFileByFullParser(std::string_view text, std::string& mapBytes);

// Fills the map lists from JSON text, and `names` with the texture names used
// in order of first use; each entity keeps its name (its kept name), so
// SerializeMap writes it as given. Errors as for JsonToMapFile, the lists
// then unspecified.
std::optional<std::string> ReadMapJson(std::string_view text, MapContent& map, Catalogue& names);

}  // namespace kelmar
