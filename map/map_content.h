// The three map lists a map file holds, in the order the file writes them.
// The editor state extends this, so `editor.tiles` is one of these lists.
#pragma once
#include <string>
#include <vector>

#include "map/map_list.h"

namespace kelmar {

struct MapContent {
  TileList tiles;
  SectorList sectors;
  ThingList things;
  // Texture names the map file gave that match no texture, each once; an
  // entity's kept name points here (see texture_ref.h). Filled by the reader,
  // read by the writer.
  std::vector<std::string> unresolvedNames;

  void Clear() {
    tiles.Clear();
    sectors.Clear();
    things.Clear();
    unresolvedNames.clear();
  }
};

}  // namespace kelmar
