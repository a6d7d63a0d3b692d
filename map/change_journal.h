// The change journal of a map list, kept for the drawing's memo of piles
// (view/memo_invalidation.cpp) and for the recovery snapshots' "anything
// changed" test.
//
// Owns: the count of changes (every entity added or removed, a Clear of a
// non-empty list), the cells of the latest kSize changes of a tile or thing
// list, and the count from which on slots keep their numbers.
//
// Contract: a reader of its list's slot store (map/slot_reader.h): every
// slot appended or removed is a change, a clear of a non-empty store is one,
// and any move of slots (a compaction) renumbers them; a caller's per-cell
// results from before the last renumbering are void.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "map/cell_hash.h"
#include "map/entities.h"
#include "map/slot_reader.h"
#include "map/slot_store.h"

namespace kelmar {

template <class T>
class ChangeJournal : public SlotReader {
  // Sectors are not resolved per cell: their changes are only counted.
  static constexpr bool kLogsCells = !std::is_same_v<T, TSector>;

 public:
  // Grows by one with every entity added or removed (a Clear of a non-empty
  // list included), never otherwise: equal counts mean an unchanged list.
  uint64_t Changes() const { return changes_; }

  void SlotAdded(const SlotStore<T>& store, uint32_t slot) { Changed(store.At(slot)); }
  void SlotRemoved(const SlotStore<T>& store, uint32_t slot) { Changed(store.At(slot)); }
  void SlotsMoving(const SlotStore<T>&, size_t) { Renumbered(); }
  void AllSlotsMoved(const SlotStore<T>&, size_t) { Renumbered(); }
  void SlotsCleared(bool hadSlots) {
    if (hadSlots) ++changes_;
    Renumbered();
  }

  // Calls fn(cx, cy) for the cell of every entry added or removed since
  // Changes() was `since` (a cell may come more than once). Returns false,
  // calling nothing, when it cannot tell: too many changes since, or slots
  // renumbered (a compaction or a Clear).
  template <class Fn>
  bool ForCellsChangedSince(uint64_t since, Fn fn) const
    requires kLogsCells
  {
    if (since == changes_) return true;
    if (since > changes_ || since < renumberedAfter_ || changes_ - since > logged_) return false;
    for (size_t i = 0; i < changes_ - since; ++i) {
      const LoggedCell& c = log_[(next_ + kSize - 1 - i) % kSize];
      fn(c.cx, c.cy);
    }
    return true;
  }

 private:
  void Changed(const T& e) {
    ++changes_;
    if constexpr (kLogsCells) {
      log_[next_] = {CellOf(e.x), CellOf(e.y)};
      next_ = (next_ + 1) % kSize;
      logged_ = std::min(logged_ + 1, kSize);
    }
  }
  void Renumbered() { renumberedAfter_ = changes_ + 1; }

  // The cells of the latest changes, newest at next_ - 1.
  struct LoggedCell {
    int64_t cx, cy;
  };
  static constexpr size_t kSize = 64;
  uint64_t changes_ = 0;
  std::array<LoggedCell, kSize> log_{};
  size_t next_ = 0;
  size_t logged_ = 0;
  uint64_t renumberedAfter_ = 0;
};

}  // namespace kelmar
