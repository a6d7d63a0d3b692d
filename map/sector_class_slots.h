// The slots of a sector list's floors (class 0) and ceilings (class 1),
// kept for the map drawing (view/map_painter.cpp), which asks for the last
// of each in every frame.
//
// Owns: for each of the two classes, its slots in ascending order, removed
// ones dropped lazily when they come to the end. Contract: a reader of its
// sector list's slot store (map/slot_reader.h): notes every slot appended
// or moved in, in ascending order, and forgets the slots from a number on
// when the store drops or moves them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/cell_hash.h"
#include "map/entities.h"
#include "map/slot_reader.h"
#include "map/slot_store.h"
#include "platform/large_memory.h"

namespace kelmar {

class SectorClassSlots : public SlotReader {
  using Store = SlotStore<TSector>;

 public:
  void SlotAdded(const Store& store, uint32_t slot) { Note(store, slot); }
  void SlotsDroppedTo(const Store&, size_t count) { DropFrom(count); }
  void SlotsMoved(const Store& store, size_t first, size_t count) {
    DropFrom(first);
    for (size_t slot = first; slot < count; ++slot) Note(store, slot);
  }
  void AllSlotsMoved(const Store& store, size_t count) { SlotsMoved(store, 0, count); }
  void SlotsCleared(bool) { DropFrom(0); }

  // The last live slot of class 0 or 1, or kNoSlot; dead(slot) tells a
  // removed one, which is dropped here, once, as it comes to the end.
  template <class Dead>
  uint32_t LastLive(int sectorClass, Dead dead) const {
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
  void Note(const Store& store, size_t slot) {
    const int sectorClass = store.At(slot).sectorClass;
    if (sectorClass == 0 || sectorClass == 1) slots_[sectorClass].push_back(static_cast<uint32_t>(slot));
  }
  // Forgets the slots from `first` on.
  void DropFrom(size_t first) {
    for (auto& slots : slots_)
      while (!slots.empty() && slots.back() >= first) slots.pop_back();
  }

  // Mutable: removed slots are dropped as a query meets them.
  mutable std::array<std::vector<uint32_t, LargeBlockAllocator<uint32_t>>, 2> slots_;
};

}  // namespace kelmar
