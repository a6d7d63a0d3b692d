// What a reader of a map list's slots is told (the parts of
// map/list_readers.h), and the empty default for each report, so a reader
// takes only the ones it needs and hides the others.
//
// Contract: the slot store's reports (map/slot_store.h), handed on by the
// list with the store as first argument, in the order they happen; and one
// report from the list itself:
//   SlotIndexed(store, slot)  an appended slot taken into the list's index:
//                             right after SlotAdded outside a bulk append,
//                             at the bulk's end inside one. It runs in the
//                             index pass, where per-slot work overlaps the
//                             cell table's cache misses; a reader that
//                             takes it instead of SlotAdded is behind by
//                             the slots still pending (see ListFingerprint).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kelmar {

struct SlotReader {
  template <class Store>
  void SlotAdded(const Store&, uint32_t) {}
  template <class Store>
  void SlotIndexed(const Store&, uint32_t) {}
  template <class Store>
  void SlotRemoved(const Store&, uint32_t) {}
  template <class Store>
  void SlotsDroppedTo(const Store&, size_t) {}
  template <class Store>
  void SlotsMoving(const Store&, size_t) {}
  template <class Store>
  void SlotsMoved(const Store&, size_t, size_t) {}
  template <class Store>
  void AllSlotsMoved(const Store&, size_t) {}
  void SlotsCleared(bool) {}
};

}  // namespace kelmar
