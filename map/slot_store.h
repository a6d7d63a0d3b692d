// The slot store of a map list: entities in insertion order, each in a
// numbered slot, with tombstones for removed ones and compaction.
//
// Owns: the slots and their removal flags, the count of live slots, and
// what decides when to compact (where the dead lie). Knows nothing of
// cells, drawing or files.
//
// Contract: a removed entity leaves a dead slot, still readable, until the
// owner calls TrimTail (dead slots at the end are dropped, so the last slot
// is live again) or a compaction moves the live slots down, order kept. A
// slot's number therefore follows list order, and a live slot keeps its
// entity until the slot count first drops below it.
//
// Every change is reported, as it happens, to the watcher passed to the
// call (the map list, which feeds its indexes and readers from it):
//   w.SlotAdded(slot)            slot appended (the last one)
//   w.SlotRemoved(slot)          slot marked dead; its entity still readable
//   w.SlotsDroppedTo(count)      dead slots at the end dropped: `count` left
//   w.SlotsMoving(first)         the live slots from `first` on are about to
//                                move down; still at their old numbers
//   w.SlotsMoved(first, count)   ... and have: slots [first, count) hold
//                                them in order, none dead, `count` left
//   w.AllSlotsMoved(count)       every live slot moved down (a whole
//                                compaction): [0, count), none dead
//   w.SlotsCleared(hadSlots)     every slot dropped
// The store calls nothing else and keeps no pointer to the watcher.
// Watchers further down (the list's readers, map/slot_reader.h) take the
// same reports with the store as their first argument.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/cell_hash.h"
#include "platform/large_memory.h"

namespace kelmar {

template <class T>
class SlotStore {
  // Small lists are not worth compacting often.
  static constexpr size_t kMinDeadToCompact = 16;
  // Dead slots are counted per block of 2^kDeadBlockShift slots, and a
  // mostly dead tail is looked for over the last kTailBlocks blocks.
  static constexpr int kDeadBlockShift = 10;
  static constexpr size_t kTailBlocks = 16;

 public:
  size_t Size() const { return slots_.size(); }  // slots in use, live and dead
  size_t Live() const { return live_; }
  bool Empty() const { return slots_.empty(); }
  bool Dead(size_t slot) const { return dead_[slot] != 0; }
  const T& At(size_t slot) const { return slots_[slot]; }
  const T& Back() const { return slots_.back(); }

  // Room for `count` slots without regrowing (a hint; never required).
  void Reserve(size_t count) {
    slots_.reserve(count);
    dead_.reserve(count);
  }

  // Appends `entity` in the next slot, compacting first when slot numbers
  // run out; returns the slot.
  template <class W>
  uint32_t Append(const T& entity, W& w) {
    if (slots_.size() >= kNoSlot - 1) CompactAll(w);
    const uint32_t slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back(entity);
    dead_.push_back(0);
    ++live_;
    w.SlotAdded(slot);
    return slot;
  }

  // Marks a live slot dead.
  template <class W>
  void Remove(uint32_t slot, W& w) {
    dead_[slot] = 1;
    lowestDead_ = std::min<size_t>(lowestDead_, slot);
    highestKilled_ = std::max<size_t>(highestKilled_, slot);
    if (deadPerBlock_.size() <= slot >> kDeadBlockShift) deadPerBlock_.resize((slot >> kDeadBlockShift) + 1, 0);
    ++deadPerBlock_[slot >> kDeadBlockShift];
    --live_;
    w.SlotRemoved(slot);
  }

  // Drops every slot. The memory is kept: a map load clears and refills,
  // and reusing the pages is much cheaper than faulting in new ones.
  template <class W>
  void Clear(W& w) {
    const bool hadSlots = !slots_.empty();
    lowestDead_ = SIZE_MAX;
    deadPerBlock_.clear();
    slots_.clear();
    dead_.clear();
    live_ = 0;
    w.SlotsCleared(hadSlots);
  }

  // Dead slots at the end hold nothing any index may point to once the
  // owner has unlinked them: drops them, so the last slot is live.
  template <class W>
  void TrimTail(W& w) {
    const size_t before = slots_.size();
    while (!slots_.empty() && dead_.back()) {
      --deadPerBlock_[(slots_.size() - 1) >> kDeadBlockShift];
      slots_.pop_back();
      dead_.pop_back();
    }
    if (slots_.size() != before) w.SlotsDroppedTo(slots_.size());
  }

  // Compacts every slot when most are dead; true if it did.
  template <class W>
  bool CompactIfMostlyDead(W& w) {
    const size_t dead = slots_.size() - live_;
    if (dead <= live_ || dead < kMinDeadToCompact) return false;
    CompactAll(w);
    return true;
  }

  // Every dead slot lies at or above lowestDead_. When the dead are most of
  // the slots from there on, only that tail is compacted: a paint kills a
  // slot near the end and appends one, and without this a long list would
  // grow into fresh memory until it is half dead as a whole. When an old
  // dead slot lies far below (the first paint over a loaded map kills one),
  // the counts of dead slots per block find a mostly dead tail above it.
  // True if it compacted.
  template <class W>
  bool CompactTailIfMostlyDead(W& w) {
    const size_t dead = slots_.size() - live_;
    if (dead < kMinDeadToCompact || lowestDead_ >= slots_.size()) return false;
    // Only a kill near the end can make the tail mostly dead.
    const bool nearEnd = highestKilled_ + (kTailBlocks << kDeadBlockShift) >= slots_.size();
    highestKilled_ = 0;
    const size_t first = dead * 2 > slots_.size() - lowestDead_ ? lowestDead_
                         : nearEnd                               ? MostlyDeadTailStart(dead)
                                                                 : SIZE_MAX;
    if (first == SIZE_MAX) return false;
    CompactFrom(first, w);
    return true;
  }

  // Moves the live slots down in order.
  template <class W>
  void CompactAll(W& w) {
    lowestDead_ = SIZE_MAX;
    deadPerBlock_.clear();
    size_t out = 0;
    for (size_t slot = 0; slot < slots_.size(); ++slot)
      if (!dead_[slot]) slots_[out++] = std::move(slots_[slot]);
    slots_.resize(out);
    // Painting refills the room compaction frees; give memory back only
    // when far more is held than painting could use.
    if (slots_.capacity() > 4 * out + 64) slots_.shrink_to_fit();
    dead_.assign(out, 0);
    w.AllSlotsMoved(out);
  }

  // Copies slots [from, to) and their removal flags to the arrays given,
  // which have room for them.
  void CopySlots(size_t from, size_t to, T* entities, uint8_t* removed) const {
    to = std::min(to, slots_.size());
    if (from >= to) return;
    std::copy(slots_.begin() + from, slots_.begin() + to, entities);
    std::copy(dead_.begin() + from, dead_.begin() + to, removed);
  }
  // Copies the removal flags of slots [0, count).
  void CopyRemovalFlags(uint8_t* removed, size_t count) const {
    std::copy(dead_.begin(), dead_.begin() + std::min(count, dead_.size()), removed);
  }

  size_t MemoryBytes() const { return slots_.capacity() * sizeof(T) + dead_.capacity(); }

 private:
  // The first dead slot of the lowest of the last kTailBlocks blocks from
  // whose start on most slots are dead, or SIZE_MAX. Walks back only as far
  // as `dead` dead slots can make up most of what lies above.
  size_t MostlyDeadTailStart(size_t dead) const {
    size_t first = SIZE_MAX, deadFrom = 0;
    const size_t last = (slots_.size() - 1) >> kDeadBlockShift;
    for (size_t block = last; block + kTailBlocks > last; --block) {
      const size_t start = block << kDeadBlockShift;
      if (slots_.size() - start > 2 * dead) break;
      if (block < deadPerBlock_.size()) deadFrom += deadPerBlock_[block];
      if (deadFrom >= kMinDeadToCompact && deadFrom * 2 > slots_.size() - start) first = start;
      if (block == 0) break;
    }
    if (first != SIZE_MAX)
      while (!dead_[first]) ++first;  // the tail holds a dead slot
    return first;
  }

  // Moves the live slots from `first` on down in order.
  template <class W>
  void CompactFrom(size_t first, W& w) {
    w.SlotsMoving(first);
    size_t out = first;
    for (size_t slot = first; slot < slots_.size(); ++slot)
      if (!dead_[slot]) slots_[out++] = std::move(slots_[slot]);
    slots_.resize(out);
    dead_.resize(out);
    std::fill(dead_.begin() + static_cast<ptrdiff_t>(first), dead_.end(), 0);  // none is dead from `first` on
    if (lowestDead_ >= first) lowestDead_ = SIZE_MAX;
    // The block holding `first` keeps the dead below it; none above.
    const size_t firstBlock = first >> kDeadBlockShift;
    if (firstBlock < deadPerBlock_.size()) {
      deadPerBlock_.resize(firstBlock + 1);
      deadPerBlock_[firstBlock] = static_cast<uint32_t>(
          std::count(dead_.begin() + static_cast<ptrdiff_t>(firstBlock << kDeadBlockShift), dead_.end(), 1));
    }
    w.SlotsMoved(first, out);
  }

  // The big arrays take large blocks (huge pages) once a map makes them big.
  template <class U>
  using Array = std::vector<U, LargeBlockAllocator<U>>;
  Array<T> slots_;
  Array<uint8_t> dead_;  // 1 for a removed entity's slot
  size_t live_ = 0;
  size_t lowestDead_ = SIZE_MAX;  // no dead slot lies below it
  std::vector<uint32_t> deadPerBlock_;  // dead slots per block (missing: none)
  size_t highestKilled_ = 0;            // since the tail was last looked at
};

}  // namespace kelmar
