// Saving and loading the editor's map as maps/E<episode>M<map>.qm under its
// work folder, with the editor's catalogue naming the textures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map/world_rect.h"

namespace kelmar {

struct Editor;

// <workDir>/maps/E<episodeNumber>M<mapNumber>.qm
std::string MapPath(const Editor& editor);

// The exact bytes SaveMap writes for the editor's lists.
std::string SerializeMap(const Editor& editor);
// Replaces the editor's lists with the content of a map file; returns how
// many records use each of the names kept in editor.unresolvedNames.
std::vector<size_t> ReadMapBytes(Editor& editor, const uint8_t* data, size_t size);
// The same, keeping only what can draw into `area` (see map/map_file.h).
std::vector<size_t> ReadMapBytesReaching(Editor& editor, const uint8_t* data, size_t size, const WorldRect& area);

// What editor.mapFiles is told.
class MapFileListener {
 public:
  virtual ~MapFileListener() = default;
  // The map file was read and is about to replace the lists.
  virtual void BeforeLoad(Editor& editor) = 0;
  // The lists were written to the map file as `bytes`.
  virtual void AfterSave(const Editor& editor, std::string_view bytes) = 0;
};

// Writes the current map; on failure one stderr line, the old file intact.
// A file it replaces with bytes the history lacks is first kept in
// maps/.history/ (map/map_history.h) without costing the save any space;
// once saved, the map's snapshots holding exactly the saved bytes are
// removed, editor.diskBase is set and editor.mapFiles told.
bool SaveMap(Editor& editor);
// Loads the current map; when the file cannot be read, one stderr line and
// the map in memory is kept. Otherwise editor.mapFiles is told first (it
// keeps unsaved edits), then the lists are replaced and editor.diskBase
// set. Texture names that match no texture are kept (see map_file.h) and
// named in one stderr line.
bool LoadMap(Editor& editor);

}  // namespace kelmar
