// What a copy of a map list taken in pieces, across frames, needs from the
// list (map/list_copy.h, for the recovery snapshots): which copied slots
// still hold the entity they held when copied, and whether the copied
// removal flags are stale.
//
// Owns: the lowest slot count since the copier last asked, and a count of
// removals. Contract: its list (MapList) tells it whenever its slot count
// drops (the end trimmed, a compaction, a Clear), giving the new count or
// lower, and of every removal and every compaction that moves slots. A
// slot's entity never changes while the slot lives unless the slot count
// first drops below it, so slots below the lowest count still hold.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kelmar {

class SlotCopyCursor {
 public:
  void SlotCountDroppedTo(size_t count) { lowest_ = std::min(lowest_, count); }
  void Removed() { ++removals_; }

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
  size_t lowest_ = 0;
  uint64_t removals_ = 0;
};

}  // namespace kelmar
