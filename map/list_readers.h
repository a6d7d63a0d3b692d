// The readers of a map list's slots: parts kept for one reader each outside
// the map layer, fed by the slot store's reports (map/slot_store.h) as the
// list passes them on, so the list itself knows none of them.
//
// Owns: one of each part a list of T has (ListReadersOf<T>); hands every
// report to each of them in turn, with the store. Contract: a part derives
// from SlotReader (map/slot_reader.h), takes the reports it needs, and is
// read by its reader through Get<Part>(). Adding a reader is a part with
// its hooks and a place in ListReadersOf; the list does not change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "map/change_journal.h"
#include "map/entities.h"
#include "map/list_fingerprint.h"
#include "map/sector_class_slots.h"
#include "map/slot_copy_cursor.h"
#include "map/slot_store.h"
#include "map/tile_id_counts.h"

namespace kelmar {

template <class T, class... Parts>
class SlotReaders {
 public:
  using Store = SlotStore<T>;

  template <class Part>
  Part& Get() {
    return std::get<Part>(parts_);
  }
  template <class Part>
  const Part& Get() const {
    return std::get<Part>(parts_);
  }

  void SlotAdded(const Store& store, uint32_t slot) { (Get<Parts>().SlotAdded(store, slot), ...); }
  void SlotIndexed(const Store& store, uint32_t slot) { (Get<Parts>().SlotIndexed(store, slot), ...); }
  void SlotRemoved(const Store& store, uint32_t slot) { (Get<Parts>().SlotRemoved(store, slot), ...); }
  void SlotsDroppedTo(const Store& store, size_t count) { (Get<Parts>().SlotsDroppedTo(store, count), ...); }
  void SlotsMoving(const Store& store, size_t first) { (Get<Parts>().SlotsMoving(store, first), ...); }
  void SlotsMoved(const Store& store, size_t first, size_t count) {
    (Get<Parts>().SlotsMoved(store, first, count), ...);
  }
  void AllSlotsMoved(const Store& store, size_t count) { (Get<Parts>().AllSlotsMoved(store, count), ...); }
  void SlotsCleared(bool hadSlots) { (Get<Parts>().SlotsCleared(hadSlots), ...); }

 private:
  std::tuple<Parts...> parts_;
};

// Every list: the idle-frame check's fingerprint, the drawing memo's and
// the recovery snapshots' change journal, the snapshot copier's cursor.
template <class T, class... More>
using CommonReaders = SlotReaders<T, ListFingerprint<T>, ChangeJournal<T>, SlotCopyCursor, More...>;

template <class T>
struct ListReadersOf {
  using type = CommonReaders<T>;
};
template <>
struct ListReadersOf<TTile> {
  using type = CommonReaders<TTile, TileIdCounts>;  // the largest id the panel shows
};
template <>
struct ListReadersOf<TSector> {
  using type = CommonReaders<TSector, SectorClassSlots>;  // the last floor and ceiling the drawing asks for
};

}  // namespace kelmar
