// The three map lists a map file holds, in the order the file writes them.
// The editor state extends this, so `editor.tiles` is one of these lists.
#pragma once
#include "map/map_list.h"

namespace kelmar {

struct MapContent {
  TileList tiles;
  SectorList sectors;
  ThingList things;

  void Clear() {
    tiles.Clear();
    sectors.Clear();
    things.Clear();
  }
};

}  // namespace kelmar
