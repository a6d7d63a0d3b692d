// The map file: maps/E<episode>M<map>.qm, three sections of CR LF lines,
// written from and read into the map lists (grammar in map_grammar.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "map/map_content.h"
#include "map/map_grammar.h"  // the reader's lines, walk, fields and numbers
#include "map/world_rect.h"

namespace kelmar {

struct MapCopy;

// The largest map file any program reads (the editor's U, every command-line
// tool): far above the maps people make (a 70 MB map holds 2.6 million
// tiles), and it keeps a hostile file's cost bounded. A program that writes a
// map file refuses to write a larger one, so nothing written is then refused.
inline constexpr size_t kMaxMapFileBytes = size_t{1} << 30;

// "E1M1": the map's name, as the status overlay shows it.
std::string MapName(uint8_t episodeNumber, uint8_t mapNumber);
// "maps/E1M1.qm", relative to the editor's work folder.
std::string MapFileName(uint8_t episodeNumber, uint8_t mapNumber);

// The exact bytes of the map file for `map`; each entity's texture is
// written as its kept name when it has one (map.unresolvedNames), else as
// the catalogue's name at its textureIndex (empty text when the catalogue
// holds no such index).
std::string SerializeMap(const MapContent& map, const Catalogue& catalogue);
// The same bytes for a copy of the lists (list_copy.h); only the catalogue's
// names are used.
std::string SerializeMap(const MapCopy& copy, const Catalogue& catalogue);

// Replaces the lists with the content of a map file, names resolved against
// the catalogue. A name the catalogue lacks gives texture index 0 and the
// first image, and is kept: it goes into map.unresolvedNames once and the
// entity's kept name points at it, so SerializeMap writes it back unchanged.
// Returns how many records use each unresolved name, at the same positions.
// When `namesAsWritten` is given, it receives each entity's texture name as
// the file spells it, in list order: the tiles, then the sectors, then the
// things.
std::vector<size_t> ReadMapBytes(MapContent& map, const Catalogue& catalogue, const uint8_t* data, size_t size,
                                 std::vector<std::string>* namesAsWritten = nullptr);
// The same, keeping only the entities whose drawing can reach into `area`
// (DrawnArea), in their order: everything drawn there, for a fraction of
// the memory when the area is a small part of a big map. Unresolved names
// and their counts are those of the whole file.
std::vector<size_t> ReadMapBytesReaching(MapContent& map, const Catalogue& catalogue, const uint8_t* data,
                                         size_t size, const WorldRect& area);

// "\"wall\" (12 records), \"door\" (1 record) and 3 more": the names most
// used first, at most `listed` of them; empty text when there are none.
std::string DescribeUnresolvedNames(const std::vector<std::string>& names, const std::vector<size_t>& uses,
                                    size_t listed = 3);

}  // namespace kelmar
