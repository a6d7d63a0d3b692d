// The slots of a sector list's floors (class 0) and ceilings (class 1),
// kept for the map drawing (view/map_painter.cpp), which asks for the last
// of each in every frame.
//
// Owns: for each of the two classes, its slots in ascending order, removed
// ones dropped lazily when they come to the end. Contract: its list
// (MapList of sectors) notes every slot it indexes, in ascending order,
// drops the slots from a number on when it trims or compacts them, and
// clears it when it drops every slot.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/cell_hash.h"
#include "platform/large_memory.h"

namespace kelmar {

class SectorClassSlots {
 public:
  void Note(uint32_t slot, int sectorClass) {
    if (sectorClass == 0 || sectorClass == 1) slots_[sectorClass].push_back(slot);
  }
  // Forgets the slots from `first` on.
  void DropFrom(size_t first) {
    for (auto& slots : slots_)
      while (!slots.empty() && slots.back() >= first) slots.pop_back();
  }
  void Clear() {
    for (auto& slots : slots_) slots.clear();
  }

  // The last live slot of class 0 or 1, or kNoSlot; dead(slot) tells a
  // removed one, which is dropped here, once, as it comes to the end.
  template <class Dead>
  uint32_t LastLive(int sectorClass, Dead dead) {
    auto& slots = slots_[sectorClass];
    while (!slots.empty() && dead(slots.back())) slots.pop_back();
    return slots.empty() ? kNoSlot : slots.back();
  }

  size_t MemoryBytes() const {
    size_t bytes = 0;
    for (const auto& slots : slots_) bytes += slots.capacity() * sizeof(uint32_t);
    return bytes;
  }

 private:
  std::array<std::vector<uint32_t, LargeBlockAllocator<uint32_t>>, 2> slots_;
};

}  // namespace kelmar
