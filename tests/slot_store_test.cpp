// The slot store's reports are all a map list has to keep its indexes and
// readers in step: a watcher that rebuilds the slots from the reports alone
// must end up with the store's slots, dead flags and order after random
// appends, removals, trims, compactions and clears; a move is announced
// while the moving slots are still at their old numbers.
#include "map/slot_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

using namespace kelmar;

namespace {

struct Entry {
  int value = 0;
};

// Mirrors the store from its reports.
struct MirrorWatcher {
  explicit MirrorWatcher(const SlotStore<Entry>& watched) : store(watched) {}
  const SlotStore<Entry>& store;
  std::vector<std::optional<int>> slots;  // nullopt: dead
  std::vector<int> movingLive;            // the live values from `moving` on, read in SlotsMoving
  size_t moving = SIZE_MAX;

  void SlotAdded(uint32_t slot) {
    ASSERT_EQ(slot, slots.size());
    slots.push_back(store.At(slot).value);
  }
  void SlotRemoved(uint32_t slot) {
    ASSERT_TRUE(slots.at(slot).has_value());
    ASSERT_TRUE(store.Dead(slot));
    EXPECT_EQ(store.At(slot).value, *slots[slot]) << "a removed slot stays readable";
    slots[slot].reset();
  }
  void SlotsDroppedTo(size_t count) {
    ASSERT_LT(count, slots.size());
    for (size_t slot = count; slot < slots.size(); ++slot) ASSERT_FALSE(slots[slot]) << "dropped a live slot";
    slots.resize(count);
  }
  void SlotsMoving(size_t first) {
    ASSERT_EQ(store.Size(), slots.size()) << "nothing moved yet";
    moving = first;
    movingLive.clear();
    for (size_t slot = first; slot < store.Size(); ++slot) {
      ASSERT_EQ(store.Dead(slot), !slots[slot].has_value());
      if (!store.Dead(slot)) movingLive.push_back(store.At(slot).value);
    }
  }
  void SlotsMoved(size_t first, size_t count) {
    ASSERT_EQ(first, moving);
    ASSERT_EQ(count, first + movingLive.size());
    slots.resize(first);
    for (int value : movingLive) slots.push_back(value);
    moving = SIZE_MAX;
  }
  void AllSlotsMoved(size_t count) {
    std::vector<std::optional<int>> live;
    for (const auto& slot : slots)
      if (slot) live.push_back(slot);
    ASSERT_EQ(count, live.size());
    slots = live;
  }
  void SlotsCleared(bool hadSlots) {
    EXPECT_EQ(hadSlots, !slots.empty());
    slots.clear();
  }
};

void ExpectMirrorMatches(const SlotStore<Entry>& store, const MirrorWatcher& mirror, int step) {
  ASSERT_EQ(store.Size(), mirror.slots.size()) << "step " << step;
  size_t live = 0;
  for (size_t slot = 0; slot < store.Size(); ++slot) {
    ASSERT_EQ(store.Dead(slot), !mirror.slots[slot].has_value()) << "step " << step << " slot " << slot;
    if (!store.Dead(slot)) {
      ASSERT_EQ(store.At(slot).value, *mirror.slots[slot]) << "step " << step << " slot " << slot;
      ++live;
    }
  }
  ASSERT_EQ(store.Live(), live) << "step " << step;
}

TEST(SlotStoreTest, ReportsLetAWatcherKeepEverySlotInStep) {
  // Painting near the end (tail compactions), removals spread over the
  // whole store (whole compactions), long runs of appends and a clear.
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    SlotStore<Entry> store;
    MirrorWatcher mirror(store);
    int nextValue = 0;
    bool compactedTail = false, compactedAll = false;
    for (int step = 0; step < 6000; ++step) {
      const unsigned op = rng() % 100;
      if (op < 50 || store.Live() == 0) {
        store.Append({nextValue++}, mirror);
      } else if (op < 97) {
        // Remove a live slot, mostly near the end.
        const bool nearEnd = rng() % 4 != 0;
        size_t slot = nearEnd ? store.Size() - 1 - rng() % std::min<size_t>(store.Size(), 40) : rng() % store.Size();
        while (store.Dead(slot)) slot = (slot + 1) % store.Size();
        store.Remove(static_cast<uint32_t>(slot), mirror);
        if (store.CompactIfMostlyDead(mirror)) {
          compactedAll = true;
        } else {
          store.TrimTail(mirror);
          ASSERT_TRUE(store.Empty() || !store.Dead(store.Size() - 1)) << "a trim leaves the last slot live";
          compactedTail |= store.CompactTailIfMostlyDead(mirror);
        }
      } else if (op < 99) {
        store.CompactAll(mirror);
      } else {
        store.Clear(mirror);
      }
      ExpectMirrorMatches(store, mirror, step);
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(compactedTail) << "seed " << seed;
    EXPECT_TRUE(compactedAll) << "seed " << seed;
  }
}

}  // namespace
