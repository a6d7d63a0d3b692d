// Saving and loading the editor's map as maps/E<episode>M<map>.qm under its
// work folder, with the editor's catalogue naming the textures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelmar {

struct Editor;

// <workDir>/maps/E<episodeNumber>M<mapNumber>.qm
std::string MapPath(const Editor& editor);

// The exact bytes SaveMap writes for the editor's lists.
std::string SerializeMap(const Editor& editor);
// Replaces the editor's lists with the content of a map file; returns how
// many records use each of the names kept in editor.unresolvedNames.
std::vector<size_t> ReadMapBytes(Editor& editor, const uint8_t* data, size_t size);

// Writes the current map; on failure one stderr line, the old file intact.
// A file it replaces with different bytes is first kept in maps/.history/
// (map/map_history.h); once saved, the map's recovery snapshots are removed.
bool SaveMap(const Editor& editor);
// Loads the current map; when the file cannot be read, one stderr line and
// the map in memory is kept. Texture names that match no texture are kept
// (see map_file.h) and named in one stderr line.
bool LoadMap(Editor& editor);

}  // namespace kelmar
