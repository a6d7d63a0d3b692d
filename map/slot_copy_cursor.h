// What a copy of a map list taken in pieces, across frames, needs from the
// list (map/list_copy.h, for the recovery snapshots): which copied slots
// still hold the entity they held when copied, and whether the copied
// removal flags are stale.
//
// Owns: the lowest slot count since the copier last asked, and a count of
// removals. Contract: a reader of its list's slot store
// (map/slot_reader.h), told whenever the slot count drops (the end
// trimmed, a compaction, a clear), of every removal and of every move of
// slots. A slot's entity never changes while the slot lives unless the slot
// count first drops below it, so slots below the lowest count still hold.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "map/slot_reader.h"

namespace kelmar {

class SlotCopyCursor : public SlotReader {
 public:
  template <class Store>
  void SlotRemoved(const Store&, uint32_t) {
    ++removals_;
  }
  template <class Store>
  void SlotsDroppedTo(const Store&, size_t count) {
    DroppedTo(count);
  }
  template <class Store>
  void SlotsMoving(const Store&, size_t first) {
    DroppedTo(first);
    ++removals_;  // copied removal flags no longer match their slots
  }
  template <class Store>
  void AllSlotsMoved(const Store&, size_t) {
    DroppedTo(0);
  }
  void SlotsCleared(bool) { DroppedTo(0); }

  // The lowest slot count since the last call, `slotCount` at most; the
  // count restarts from `slotCount`, the list's count now.
  size_t TakeLowest(size_t slotCount) {
    const size_t lowest = std::min(lowest_, slotCount);
    lowest_ = slotCount;
    return lowest;
  }
  // Grows by one with every removal; copied removal flags are stale when it moved.
  uint64_t Removals() const { return removals_; }

 private:
  void DroppedTo(size_t count) { lowest_ = std::min(lowest_, count); }

  size_t lowest_ = 0;
  uint64_t removals_ = 0;
};

}  // namespace kelmar
