// The map lists: entities in insertion order (drawing order and file order),
// with the cell queries the tools and the map drawing need.
//
// Storage: the slot store (map/slot_store.h) keeps the entities in
// numbered slots in insertion order, with tombstones and compaction, and
// reports every slot added, removed, dropped or moved to this list, which
// feeds its indexes and readers from those reports. A slot's number follows
// list order, which is what every query sorts or compares by. The slot
// arrays and the cell tables take their memory as large blocks
// (platform/large_memory.h: huge pages once they are 4 MiB or more); a bulk
// append sizes the cell tables once when it ends.
//
// Index: every tile and thing, and every small sector (see drawn_area.h), is
// chained into the 16-pixel cell of its (x, y) in the cell index of
// map/cell_index.h, which owns the cell table and every chain's links;
// chains hold newer slots first and only live slots. Large sectors are
// chained the same way, through the same links, in the hierarchical grid of
// map/large_sector_grid.h, which owns their chain heads and what lets a
// query skip empty levels and cells; a query looks at the few cells per
// level that can hold an entry reaching it, so off-screen sectors cost
// nothing however many. The list decides where each entry is filed, links
// it in when it indexes the slot and unlinks it before the slot dies or is
// renumbered. Exact field comparisons still decide every match: the index
// only narrows down which entries are looked at.
//
// Parts kept for one reader each (map/list_readers.h), which the list hands
// the store's reports on to, each in its own header with what it owns: the
// fingerprint of the
// idle-frame check (list_fingerprint.h: a 64-bit sum over live slots of a
// hash of (slot, fields)), the per-id tile counts behind LargestId
// (tile_id_counts.h), the change count and journal of changed cells the
// drawing's memo replays (change_journal.h), the cursor a copy taken in
// pieces for the recovery snapshots reads (slot_copy_cursor.h), and the
// floors' and ceilings' slots for the last of each the drawing asks for
// (sector_class_slots.h).
#pragma once
#include <algorithm>
#include <tuple>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "map/cell_index.h"
#include "map/drawn_area.h"
#include "map/entities.h"
#include "map/large_sector_grid.h"
#include "map/list_readers.h"
#include "map/slot_store.h"
#include "map/world_rect.h"

namespace kelmar {

template <class T>
class MapList {
  static constexpr bool kIsTile = std::is_same_v<T, TTile>;
  static constexpr bool kIsSector = std::is_same_v<T, TSector>;
  friend class SlotStore<T>;  // reports to the hooks below

 public:
  void Append(const T& entity) {
    store_.Append(entity, *this);
    if (bulkDepth_ == 0) IndexPending();
  }

  // While one of these lives, appended entries are put into the index all at
  // once when it ends, away from the reader's traffic. Queries stay correct
  // meanwhile: they also look at the entries not indexed yet.
  class BulkAppend {
   public:
    explicit BulkAppend(MapList& list) : list_(list) { ++list_.bulkDepth_; }
    ~BulkAppend() {
      if (--list_.bulkDepth_ == 0) list_.IndexPending();
    }
    BulkAppend(const BulkAppend&) = delete;
    BulkAppend& operator=(const BulkAppend&) = delete;

   private:
    MapList& list_;
  };

  // Empties the list. The storage is kept: a map load clears and refills,
  // and reusing the pages is much cheaper than faulting in new ones.
  void Clear() { store_.Clear(*this); }

  // Room for `count` entities without regrowing (a hint; never required).
  void Reserve(size_t count) {
    store_.Reserve(count);
    index_.Reserve(count);
  }

  size_t Count() const { return store_.Live(); }

  // Changes whenever what the list draws may have changed (see above).
  uint64_t Fingerprint() const { return readers_.template Get<ListFingerprint<T>>().Sum(store_, indexed_); }

  // Removes every entry meeting `pred`, asked front to back in one pass.
  template <class Pred>
  void RemoveIf(Pred pred) {
    IndexPending();
    std::vector<std::tuple<bool, int32_t, int32_t>> cells;  // (large, cx, cy)
    bool removed = false;
    for (uint32_t slot = 0; slot < store_.Size(); ++slot) {
      const T& e = store_.At(slot);
      if (store_.Dead(slot) || !pred(e)) continue;
      store_.Remove(slot, *this);
      removed = true;
      const auto [large, cx, cy] = HomeCell(e);
      cells.emplace_back(large, static_cast<int32_t>(cx), static_cast<int32_t>(cy));
    }
    if (!removed || store_.CompactIfMostlyDead(*this)) return;
    // Unlink the removed slots, one pass per touched chain.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const auto& [large, cx, cy] : cells)
      if (uint32_t* head = large ? large_.Find(cx, cy) : index_.Find(cx, cy))
        RemoveFromChain(*head, [](const T&) { return false; });
    store_.TrimTail(*this);
  }

  // Calls fn(entity) for every entry, front to back.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (size_t slot = 0; slot < store_.Size(); ++slot)
      if (!store_.Dead(slot)) fn(store_.At(slot));
  }

  // Calls fn(entity), in list order, for every entry whose drawing can reach
  // into `rect`; entries that cannot are skipped, so the cost follows what
  // the rectangle holds rather than the size of the list.
  template <class Fn>
  void ForEachInRect(const WorldRect& rect, Fn fn) const {
    if (store_.Live() == 0 || rect.left >= rect.right || rect.top >= rect.bottom) return;
    const CellRange cells = IndexedCellsReaching(rect);
    const auto [cx0, cx1, cy0, cy1] = cells;
    // Looking up more cells than there are entries costs more than a walk.
    if (cx0 <= cx1 && cy0 <= cy1 &&
        static_cast<uint64_t>(cx1 - cx0 + 1) * static_cast<uint64_t>(cy1 - cy0 + 1) > store_.Size()) {
      ForEach([&](const T& e) {
        if (DrawnArea(e).Intersects(rect)) fn(e);
      });
      return;
    }
    std::vector<uint32_t> found = std::move(scratch_);
    found.clear();
    const auto gather = [&](uint32_t head) {
      for (uint32_t slot = head; slot != kNoSlot; slot = index_.Next(slot))
        if (DrawnArea(store_.At(slot)).Intersects(rect)) found.push_back(slot);
    };
    index_.ForEachHeadIn(cells, gather);
    if constexpr (kIsSector) {
      if (!large_.ForCellsIn(rect, gather)) {
        // More cells than large sectors: walking them all is cheaper.
        for (uint32_t slot = 0; slot < indexed_; ++slot)
          if (!store_.Dead(slot) && !Indexed(store_.At(slot)) && DrawnArea(store_.At(slot)).Intersects(rect))
            found.push_back(slot);
      }
    }
    std::sort(found.begin(), found.end());
    for (size_t slot = indexed_; slot < store_.Size(); ++slot)  // newest, so last
      if (DrawnArea(store_.At(slot)).Intersects(rect)) found.push_back(static_cast<uint32_t>(slot));
    for (uint32_t slot : found) fn(store_.At(slot));
    scratch_ = std::move(found);
  }

  // Calls fn(entity) for every entry whose drawing can reach into `rect`,
  // newest first (reverse list order), until fn returns false. A caller that
  // looks for the topmost entries stops early instead of gathering all.
  template <class Fn>
  void ForEachInRectNewestFirst(const WorldRect& rect, Fn fn) const {
    if (store_.Live() == 0 || rect.left >= rect.right || rect.top >= rect.bottom) return;
    for (size_t slot = store_.Size(); slot-- > indexed_;)  // not indexed yet: the newest
      if (!store_.Dead(slot) && DrawnArea(store_.At(slot)).Intersects(rect) && !fn(store_.At(slot))) return;
    const CellRange cells = IndexedCellsReaching(rect);
    const auto [cx0, cx1, cy0, cy1] = cells;
    bool walk = cx0 <= cx1 && cy0 <= cy1 &&
                static_cast<uint64_t>(cx1 - cx0 + 1) * static_cast<uint64_t>(cy1 - cy0 + 1) > store_.Size();
    // Chains hold newer slots first, so a merge of their heads by slot
    // number hands out the indexed entries newest first.
    std::vector<uint32_t> heads;
    if (!walk) {
      const auto take = [&](uint32_t head) {
        if (head != kNoSlot) heads.push_back(head);
      };
      index_.ForEachHeadIn(cells, take);
      if constexpr (kIsSector) walk = !large_.ForCellsIn(rect, take);
    }
    if (walk) {  // more cells than entries: a walk from the end is cheaper
      for (size_t slot = indexed_; slot-- > 0;)
        if (!store_.Dead(slot) && DrawnArea(store_.At(slot)).Intersects(rect) && !fn(store_.At(slot))) return;
      return;
    }
    std::make_heap(heads.begin(), heads.end());
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end());
      const uint32_t slot = heads.back();
      if (index_.Next(slot) != kNoSlot) {
        heads.back() = index_.Next(slot);
        std::push_heap(heads.begin(), heads.end());
      } else {
        heads.pop_back();
      }
      if (DrawnArea(store_.At(slot)).Intersects(rect) && !fn(store_.At(slot))) return;
    }
  }

  using CellRange = CellIndex::CellRange;
  // The cells of the 16-pixel index whose entries' drawing can reach into
  // `rect`: an indexed entry draws within [corner - reachLeft, corner +
  // reachRight).
  static CellRange IndexedCellsReaching(const WorldRect& rect) {
    const int64_t reachRight = kIsSector ? kSmallSectorReach : kSquareReachAfter;
    const int64_t reachLeft = kSquareReachBefore;
    return CellIndex::CellsReaching(rect, reachLeft, reachRight);
  }

  // Per-cell access for callers that keep their own per-cell results (the
  // map drawing's memo): valid for tiles and things, whose every entry is
  // chained in the cell of its (x, y) once FullyIndexed().
  // The cells whose entries' drawing can reach into `rect`.
  CellRange CellsReaching(const WorldRect& rect) const
    requires(!kIsSector)
  {
    return IndexedCellsReaching(rect);
  }
  bool FullyIndexed() const { return indexed_ == store_.Size(); }
  // Calls fn(slot, entity) for the cell's entries, newest first, until fn
  // returns false.
  template <class Fn>
  void ForEachInCell(int64_t cx, int64_t cy, Fn fn) const {
    index_.ForEachInCell(cx, cy, [&](uint32_t slot) { return fn(slot, store_.At(slot)); });
  }
  bool CellEmpty(int64_t cx, int64_t cy) const { return index_.CellEmpty(cx, cy); }
  // Calls fn(cx, cy) for the cell of every tile or thing added or removed
  // since Changes() was `since` (see change_journal.h).
  template <class Fn>
  bool ForCellsChangedSince(uint64_t since, Fn fn) const
    requires(!kIsSector)
  {
    return readers_.template Get<ChangeJournal<T>>().ForCellsChangedSince(since, fn);
  }

  // The live entity in `slot`, a slot number handed out above and still
  // valid: the list has not changed since.
  const T& AtSlot(uint32_t slot) const { return store_.At(slot); }

  // Removes every entry whose x and y equal (x, y) exactly.
  void RemoveAt(int x, int y) {
    if constexpr (kIsSector) {
      RemoveIfAround(x, y, [&](const TSector& s) { return s.x == x && s.y == y; });
    } else {
      IndexPending();
      uint32_t* head = index_.Find(CellOf(x), CellOf(y));
      if (head == nullptr) return;
      RemoveFromChain(*head, [&](const T& e) { return e.x == x && e.y == y; });
      AfterRemoval();
    }
  }

  // The last entry at exactly (x, y), or nullptr.
  const T* LastAt(int x, int y) const {
    if constexpr (kIsSector) {
      return LastAround(x, y, [&](const TSector& s) { return s.x == x && s.y == y; });
    } else {
      for (size_t slot = store_.Size(); slot-- > indexed_;)
        if (store_.At(slot).x == x && store_.At(slot).y == y) return &store_.At(slot);
      const uint32_t* head = index_.Find(CellOf(x), CellOf(y));
      if (head == nullptr) return nullptr;
      // Chains hold newer slots first: the first match is the last in order.
      for (uint32_t slot = *head; slot != kNoSlot; slot = index_.Next(slot))
        if (store_.At(slot).x == x && store_.At(slot).y == y) return &store_.At(slot);
      return nullptr;
    }
  }

  // The last entry in list order, or nullptr.
  const T* Last() const { return store_.Empty() ? nullptr : &store_.Back(); }

  // Largest tile id other than 255 in the list, 0 when there is none: the
  // value a walk over every tile would find, kept from per-id counts.
  int LargestId() const
    requires kIsTile
  {
    return readers_.template Get<TileIdCounts>().Largest();
  }

  // Sector queries around a point p: `pred` decides, and may only accept
  // sectors with x <= p.x <= max(x, x1) and y <= p.y <= max(y, y1), which
  // all three sector tool rules do (exact corner, containing the cell's
  // corner, containing its centre).
  template <class Pred>
  void RemoveIfAround(int64_t px, int64_t py, Pred pred)
    requires kIsSector
  {
    IndexPending();
    ForCellsAround(px, py, [&](int64_t cx, int64_t cy) {
      if (uint32_t* head = index_.Find(cx, cy)) RemoveFromChain(*head, pred);
    });
    large_.ForCellsIn(PointRect(px, py), [&](uint32_t& head) { RemoveFromChain(head, pred); });
    AfterRemoval();
  }

  // The last sector in list order around p that meets `pred`, or nullptr.
  template <class Pred>
  const T* LastAround(int64_t px, int64_t py, Pred pred) const
    requires kIsSector
  {
    for (size_t slot = store_.Size(); slot-- > indexed_;)
      if (pred(store_.At(slot))) return &store_.At(slot);
    uint32_t best = kNoSlot;
    auto consider = [&](uint32_t slot) {
      if ((best == kNoSlot || slot > best) && pred(store_.At(slot))) best = slot;
    };
    ForCellsAround(px, py, [&](int64_t cx, int64_t cy) {
      if (const uint32_t* head = index_.Find(cx, cy))
        for (uint32_t slot = *head; slot != kNoSlot; slot = index_.Next(slot)) consider(slot);
    });
    large_.ForCellsIn(PointRect(px, py), [&](const uint32_t& head) {
      // Newer slots first: the first match is the chain's best.
      for (uint32_t slot = head; slot != kNoSlot && (best == kNoSlot || slot > best); slot = index_.Next(slot))
        if (pred(store_.At(slot))) {
          best = slot;
          break;
        }
    });
    return best == kNoSlot ? nullptr : &store_.At(best);
  }

  // The last floor (0) or ceiling (1) in list order, or nullptr; other
  // classes are found by a walk from the end.
  const T* LastOfClass(int sectorClass) const
    requires kIsSector
  {
    if (sectorClass != 0 && sectorClass != 1) {
      for (size_t slot = store_.Size(); slot-- > 0;)
        if (!store_.Dead(slot) && store_.At(slot).sectorClass == sectorClass) return &store_.At(slot);
      return nullptr;
    }
    const uint32_t last = readers_.template Get<SectorClassSlots>().LastLive(
        sectorClass, [&](uint32_t slot) { return store_.Dead(slot); });
    return last == kNoSlot ? nullptr : &store_.At(last);
  }

  // Bytes held by the list and its indexes.
  size_t MemoryBytes() const {
    return store_.MemoryBytes() + scratch_.capacity() * sizeof(uint32_t) +
           index_.MemoryBytes() + large_.MemoryBytes() + ReadersMemoryBytes() + sizeof(*this);
  }
  // Slots in use, live and dead; for tests of the compaction.
  size_t SlotCount() const { return store_.Size(); }

  // Grows by one with every entity added or removed (a Clear of a non-empty
  // list included), never otherwise: equal counts mean an unchanged list.
  uint64_t Changes() const { return readers_.template Get<ChangeJournal<T>>().Changes(); }

  // Copying the list out in pieces, across frames. A slot's entity never
  // changes while the slot lives unless the slot count first drops below
  // it (the end trimmed, a compaction, a Clear); so a copier that reads
  // these between pieces knows which copied slots still hold.
  //
  // The lowest slot count since the last call; the count restarts from now
  // (see slot_copy_cursor.h).
  size_t TakeLowestSlotCount() { return readers_.template Get<SlotCopyCursor>().TakeLowest(store_.Size()); }
  // Grows by one with every removal; copied removal flags are stale when it moved.
  uint64_t Removals() const { return readers_.template Get<SlotCopyCursor>().Removals(); }
  // Copies slots [from, to) and their removal flags to the arrays given,
  // which have room for them.
  void CopySlots(size_t from, size_t to, T* entities, uint8_t* removed) const {
    store_.CopySlots(from, to, entities, removed);
  }
  // Copies the removal flags of slots [0, count).
  void CopyRemovalFlags(uint8_t* removed, size_t count) const { store_.CopyRemovalFlags(removed, count); }

 private:
  static bool Indexed(const T& e) {
    if constexpr (kIsSector)
      return IsSmallSector(e);
    else
      return true;
  }

  size_t ReadersMemoryBytes() const {
    if constexpr (kIsSector)
      return readers_.template Get<SectorClassSlots>().MemoryBytes();
    else
      return 0;
  }

  // The store's reports (see slot_store.h), handed on to the readers. A
  // slot is put into the index when it is indexed (IndexPending).
  void SlotAdded(uint32_t slot) {
    index_.AddSlot();
    if constexpr (kIsSector) pendingLarge_ += IsSmallSector(store_.At(slot)) ? 0 : 1;
    readers_.SlotAdded(store_, slot);
  }
  // The caller unlinks the slot from its chain.
  void SlotRemoved(uint32_t slot) {
    const T& e = store_.At(slot);
    if constexpr (kIsSector)
      if (!IsSmallSector(e)) large_.Removed(LargeSectorGrid::HomeOf(e).row);
    readers_.SlotRemoved(store_, slot);
  }
  // Only unlinked dead slots are dropped.
  void SlotsDroppedTo(size_t count) {
    index_.Truncate(count);
    indexed_ = std::min(indexed_, count);
    readers_.SlotsDroppedTo(store_, count);
  }
  // The live slots from `first` on are the newest entries, so in every
  // chain they come before any older one: unlinking them is moving each
  // touched chain's head past them.
  void SlotsMoving(size_t first) {
    readers_.SlotsMoving(store_, first);
    for (size_t slot = first; slot < store_.Size(); ++slot) {
      if (store_.Dead(slot)) continue;
      const auto [large, cx, cy] = HomeCell(store_.At(slot));
      uint32_t* head = large ? large_.Find(cx, cy) : index_.Find(cx, cy);
      index_.SkipFrom(*head, first);
      if (large) large_.Removed(cy);  // Index counts it again
    }
  }
  void SlotsMoved(size_t first, size_t count) {
    index_.Truncate(count);
    IndexMoved(first, count);
    readers_.SlotsMoved(store_, first, count);
  }
  // Every slot may now hold another entity: the indexes are rebuilt.
  void AllSlotsMoved(size_t count) {
    large_.Clear();
    index_.Rebuild(count);  // gives back a cell table far larger than the cells left
    IndexMoved(0, count);
    readers_.AllSlotsMoved(store_, count);
  }
  void SlotsCleared(bool hadSlots) {
    index_.Clear();
    large_.Clear();
    indexed_ = 0;
    pendingLarge_ = 0;
    readers_.SlotsCleared(hadSlots);
  }
  // Indexes the moved slots [first, count), the last of the list.
  void IndexMoved(size_t first, size_t count) {
    for (uint32_t slot = static_cast<uint32_t>(first); slot < count; ++slot) Index(slot);
    indexed_ = count;
    pendingLarge_ = 0;
  }

  // Puts the slots appended since into the index, and tells the readers.
  void IndexPending() {
    // A big table misses the cache on nearly every insertion: fetch the
    // cells a few entries ahead so those misses overlap.
    constexpr size_t kAhead = 16;
    const size_t end = store_.Size();
    // A bulk append (a map section) sizes the cell tables once for all it
    // brings, rather than doubling them on the way: at most one cell per
    // entry. The room is only address space until cells land in it.
    if (const size_t pending = end - indexed_; pending > 1) {
      const size_t large = std::min(pendingLarge_, pending);
      index_.ReserveMoreCells(pending - large);
      if (large != 0) large_.ReserveMore(large);
    }
    pendingLarge_ = 0;
    for (size_t slot = indexed_; slot < end; ++slot) {
      if (slot + kAhead < end) {
        const auto [large, cx, cy] = HomeCell(store_.At(slot + kAhead));
        if (large)
          large_.Prefetch(cx, cy);
        else
          index_.Prefetch(cx, cy);
      }
      Index(static_cast<uint32_t>(slot));
      readers_.SlotIndexed(store_, static_cast<uint32_t>(slot));
    }
    indexed_ = end;
  }

  void Index(uint32_t slot) {
    const auto [large, cx, cy] = HomeCell(store_.At(slot));
    if (large)
      index_.Link(large_.Add(cx, cy), slot);
    else
      index_.Add(cx, cy, slot);
  }

  // Removes and unlinks the chain's slots that meet `pred`, and unlinks the
  // dead ones met on the way.
  template <class Pred>
  void RemoveFromChain(uint32_t& head, Pred&& pred) {
    uint32_t* link = &head;
    while (*link != kNoSlot) {
      const uint32_t slot = *link;
      if (!store_.Dead(slot) && pred(store_.At(slot))) store_.Remove(slot, *this);
      if (store_.Dead(slot))
        *link = index_.Next(slot);
      else
        link = &index_.NextLink(slot);
    }
  }

  // Calls fn(cx, cy) for the cells that can hold a small sector's corner when
  // the sector reaches p: corners lie at most kSmallSectorSpan up-left of p.
  template <class Fn>
  static void ForCellsAround(int64_t px, int64_t py, Fn fn) {
    CellIndex::ForCellsUpLeftOf(px, py, kSmallSectorSpan, fn);
  }

  static WorldRect PointRect(int64_t px, int64_t py) { return {px, py, px + 1, py + 1}; }

  // The chain an entry lives in: (large, cx, cy).
  static std::tuple<bool, int64_t, int64_t> HomeCell(const T& e) {
    if constexpr (kIsSector) {
      if (!IsSmallSector(e)) {
        const LargeSectorGrid::Home home = LargeSectorGrid::HomeOf(e);
        return {true, home.cx, home.row};
      }
    }
    return {false, CellOf(e.x), CellOf(e.y)};
  }

  // Called once the removed slots are unlinked from every index. A tail is
  // compacted only once every slot is indexed: compaction indexes the
  // moved slots itself, which would leave pending ones below them out.
  void AfterRemoval() {
    if (store_.CompactIfMostlyDead(*this)) return;
    store_.TrimTail(*this);
    if (FullyIndexed()) store_.CompactTailIfMostlyDead(*this);
  }

  SlotStore<T> store_;
  CellIndex index_;        // the 16-pixel cells, and every chain's links
  LargeSectorGrid large_;  // sectors that are not small, chained through index_'s links
  typename ListReadersOf<T>::type readers_;
  size_t indexed_ = 0;  // slots below this are in the index
  size_t pendingLarge_ = 0;  // large sectors among the slots not indexed yet (a sizing hint)
  int bulkDepth_ = 0;   // BulkAppend guards alive
  mutable std::vector<uint32_t> scratch_;  // reused by ForEachInRect
};

using TileList = MapList<TTile>;
using SectorList = MapList<TSector>;
using ThingList = MapList<TThing>;

}  // namespace kelmar
