// How many live tiles of a tile list carry each id, kept for the largest id
// the map drawing shows (LargestId, set in every frame).
//
// Owns: one counter per id. Contract: its list (MapList of tiles) counts a
// tile in when it appends it, out when it removes it, and clears the
// counts when it drops every tile; moving tiles between slots changes
// nothing here.
#pragma once
#include <array>
#include <cstdint>

#include "map/entities.h"

namespace kelmar {

class TileIdCounts {
 public:
  void Added(const TTile& tile) { ++counts_[tile.id]; }
  void Removed(const TTile& tile) { --counts_[tile.id]; }
  void Clear() { counts_.fill(0); }

  // Largest id other than 255 among the live tiles, 0 when there is none:
  // the value a walk over every tile would find.
  int Largest() const {
    for (int id = 254; id > 0; --id)
      if (counts_[id] != 0) return id;
    return 0;
  }

 private:
  std::array<uint32_t, 256> counts_{};
};

}  // namespace kelmar
