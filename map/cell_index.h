// The 16-pixel cell index of a map list: for each cell, the chain of the
// list's slots whose entry is filed there, and the chains' links.
//
// Owns: the cell table (CellHash, cell -> chain head) and one link per slot
// of the list (the next, older slot of the same chain, or kNoSlot). The
// links also serve the chains whose heads live elsewhere (the large-sector
// grid, map/large_sector_grid.h), so the owner links those in and walks
// them through Link and Next as well. Does not own the entries, nor decide
// where one is filed or whether it is dead: its owner (MapList) does.
//
// Contract: the owner calls AddSlot for every slot it appends and
// DropLastSlot / Truncate / Rebuild as its slots go, so there is one link
// per slot; it links a slot in before any newer slot of the same chain, so
// chains hold newer slots first; and it unlinks a slot before the slot dies
// or is renumbered. The index only narrows down where to look: the owner's
// exact tests decide every match. Emptied cells keep their entry (head
// kNoSlot) until Clear or Rebuild.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/cell_hash.h"
#include "map/world_rect.h"
#include "platform/large_memory.h"

namespace kelmar {

class CellIndex {
  // Valid cells of Int coordinates; query ranges are clamped to them.
  static constexpr int64_t kLowestCell = CellOf(INT32_MIN);
  static constexpr int64_t kHighestCell = CellOf(INT32_MAX);

 public:
  struct CellRange {
    int64_t cx0, cx1, cy0, cy1;  // inclusive; empty when cx0 > cx1 or cy0 > cy1
  };
  // The cells whose entries can reach into `rect`, for entries that reach
  // within [corner - reachBefore, corner + reachAfter) of the corner they
  // are filed by; clamped to the cells of Int coordinates.
  static CellRange CellsReaching(const WorldRect& rect, int64_t reachBefore, int64_t reachAfter) {
    return {std::max(CellOf(rect.left - reachAfter), kLowestCell),
            std::min(CellOf(rect.right - 1 + reachBefore), kHighestCell),
            std::max(CellOf(rect.top - reachAfter), kLowestCell),
            std::min(CellOf(rect.bottom - 1 + reachBefore), kHighestCell)};
  }
  // Calls fn(cx, cy) for the cells that can hold the corner of an entry
  // reaching p whose corner lies at most `span` up-left of p.
  template <class Fn>
  static void ForCellsUpLeftOf(int64_t px, int64_t py, int64_t span, Fn fn) {
    const int64_t cx0 = std::max(CellOf(px - span), kLowestCell);
    const int64_t cx1 = std::min(CellOf(px), kHighestCell);
    const int64_t cy0 = std::max(CellOf(py - span), kLowestCell);
    const int64_t cy1 = std::min(CellOf(py), kHighestCell);
    for (int64_t cy = cy0; cy <= cy1; ++cy)
      for (int64_t cx = cx0; cx <= cx1; ++cx) fn(cx, cy);
  }

  // One link per slot of the owner.
  void AddSlot() { next_.push_back(kNoSlot); }
  void DropLastSlot() { next_.pop_back(); }
  void Truncate(size_t slots) { next_.resize(slots); }

  // Head of the cell's chain, or nullptr when the cell has no entry.
  const uint32_t* Find(int64_t cx, int64_t cy) const { return cells_.Find(cx, cy); }
  uint32_t* Find(int64_t cx, int64_t cy) { return cells_.Find(cx, cy); }
  // Links `slot` in at the head of the cell's chain.
  void Add(int64_t cx, int64_t cy, uint32_t slot) { Link(cells_.Get(cx, cy), slot); }
  // Links `slot` in at `head`, a chain head held here or elsewhere.
  void Link(uint32_t& head, uint32_t slot) {
    next_[slot] = head;
    head = slot;
  }
  // The next, older slot of `slot`'s chain, or kNoSlot; the link itself,
  // for unlinking the slot after it.
  uint32_t Next(uint32_t slot) const { return next_[slot]; }
  uint32_t& NextLink(uint32_t slot) { return next_[slot]; }
  // Moves `head` past the slots from `first` on (the newest of its chain).
  void SkipFrom(uint32_t& head, size_t first) const {
    while (head != kNoSlot && head >= first) head = next_[head];
  }

  // Calls fn(slot) for the chain from `head` on, newest first, until fn
  // returns false.
  template <class Fn>
  void ForEachInChain(uint32_t head, Fn fn) const {
    for (uint32_t slot = head; slot != kNoSlot; slot = next_[slot])
      if (!fn(slot)) return;
  }
  // The same for the cell's chain.
  template <class Fn>
  void ForEachInCell(int64_t cx, int64_t cy, Fn fn) const {
    const uint32_t* head = cells_.Find(cx, cy);
    if (head != nullptr) ForEachInChain(*head, fn);
  }
  bool CellEmpty(int64_t cx, int64_t cy) const {
    const uint32_t* head = cells_.Find(cx, cy);
    return head == nullptr || *head == kNoSlot;
  }
  // Calls fn(head) for every cell of `range` that has an entry, row by row.
  template <class Fn>
  void ForEachHeadIn(const CellRange& range, Fn fn) const {
    for (int64_t cy = range.cy0; cy <= range.cy1; ++cy)
      for (int64_t cx = range.cx0; cx <= range.cx1; ++cx)
        if (const uint32_t* head = cells_.Find(cx, cy)) fn(*head);
  }

  [[gnu::always_inline]] void Prefetch(int64_t cx, int64_t cy) const { cells_.Prefetch(cx, cy); }
  // Room for `slots` slots and as many cells without regrowing.
  void Reserve(size_t slots) {
    next_.reserve(slots);
    cells_.Reserve(slots);
  }
  // Room for `more` cells beyond those held, before a bulk insertion.
  void ReserveMoreCells(size_t more) { cells_.Reserve(cells_.CellCount() + more); }

  // Forgets every cell and link; the memory is kept, so refilling it after a
  // map load does not fault in fresh pages again.
  void Clear() {
    next_.clear();
    cells_.Clear();
  }
  // Forgets every cell and sets `slots` unlinked slots, for the owner to
  // link in again; a cell table far larger than that is given back.
  void Rebuild(size_t slots) {
    next_.assign(slots, kNoSlot);
    if (cells_.Capacity() > 8 * (slots + 64))
      cells_.Release();
    else
      cells_.Clear();
    cells_.Reserve(slots);
  }

  size_t MemoryBytes() const { return next_.capacity() * sizeof(uint32_t) + cells_.MemoryBytes(); }

 private:
  CellHash cells_;
  std::vector<uint32_t, LargeBlockAllocator<uint32_t>> next_;  // next (older) slot in the same chain
};

}  // namespace kelmar
