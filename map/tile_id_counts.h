// How many live tiles of a tile list carry each id, kept for the largest id
// the map drawing shows (LargestId, set in every frame).
//
// Owns: one counter per id. Contract: a reader of its tile list's slot
// store (map/slot_reader.h): a tile counts in when appended, out when
// removed, and every count clears with the store; moving tiles between
// slots changes nothing here.
#pragma once
#include <array>
#include <cstdint>

#include "map/entities.h"
#include "map/slot_reader.h"
#include "map/slot_store.h"

namespace kelmar {

class TileIdCounts : public SlotReader {
 public:
  void SlotAdded(const SlotStore<TTile>& store, uint32_t slot) { ++counts_[store.At(slot).id]; }
  void SlotRemoved(const SlotStore<TTile>& store, uint32_t slot) { --counts_[store.At(slot).id]; }
  void SlotsCleared(bool) { counts_.fill(0); }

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
