// The hierarchical grid of large sectors: the chain heads of every sector
// that is not small (see drawn_area.h), by level and cell, and what lets a
// query skip the levels and cells that hold none.
//
// Level L has cells 256 * 4^L pixels wide. A sector sits in the lowest level
// whose cell size its reach (drawn area plus the rectangle the tool rules
// test, see Reach) does not exceed, in the cell of its reach's top-left
// corner: HomeOf gives that cell as (cx, row), the level riding in the low
// four bits of the row, so one CellHash serves every level.
//
// Owns: the cell table of chain heads, the count of sectors it holds in all
// and per level (and the mask of levels holding one), and one bit per block
// of 16 x 16 cells that may hold a sector. Does not own the chains' links
// nor the sectors: its owner (MapList) keeps both, links a slot in through
// the head Add returns, and unlinks it through Find or ForCellsIn.
//
// Contract: the owner calls Add once for each sector it chains in and
// Removed once for each it takes out (killed, or moved by a compaction),
// with the same home; Clear when it drops or rebuilds every chain. A
// block's bit is set on Add and cleared only by Clear, so a clear bit
// proves the block's cells empty. Heads only narrow down which chains a
// query looks at: the owner's exact tests still decide every match.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/cell_hash.h"
#include "map/drawn_area.h"
#include "map/entities.h"
#include "map/world_rect.h"

namespace kelmar {

class LargeSectorGrid {
 public:
  static constexpr int kLevels = 14;  // cells up to 2^34, beyond any reach
  static constexpr int LevelShift(int level) { return 8 + 2 * level; }

  // Where a large sector's Render or a tool rule can reach: its drawn area
  // and [x, max(x, x1)] x [y, max(y, y1)].
  static WorldRect Reach(const TSector& s) {
    const WorldRect d = DrawnArea(s);
    return {std::min<int64_t>(d.left, s.x), std::min<int64_t>(d.top, s.y),
            std::max<int64_t>(d.right, std::max(s.x, s.x1) + int64_t{1}),
            std::max<int64_t>(d.bottom, std::max(s.y, s.y1) + int64_t{1})};
  }
  static int LevelOf(const WorldRect& r) {
    const int64_t extent = std::max(r.right - r.left, r.bottom - r.top);
    int level = 0;
    while (level < kLevels - 1 && extent > (int64_t{1} << LevelShift(level))) ++level;
    return level;
  }
  // The level rides in the low bits of the row, so one hash serves them all.
  static int64_t LevelRow(int64_t row, int level) { return row * 16 + level; }

  struct Home {
    int64_t cx, row;  // row: LevelRow of the cell's row and the level
  };
  static Home HomeOf(const TSector& s) {
    const WorldRect r = Reach(s);
    const int level = LevelOf(r);
    const int shift = LevelShift(level);
    return {r.left >> shift, LevelRow(r.top >> shift, level)};
  }

  // Counts a sector in at (cx, row) and returns its cell's chain head (a
  // new cell starts with kNoSlot), for the owner to link the slot in.
  uint32_t& Add(int64_t cx, int64_t row) {
    ++count_;
    if (levelCounts_[row & 15]++ == 0) levelMask_ |= 1u << (row & 15);
    NoteBlock(cx, row);
    return cells_.Get(cx, row);
  }
  // Counts out a sector that was added at a cell of `row`.
  void Removed(int64_t row) {
    --count_;
    if (--levelCounts_[row & 15] == 0) levelMask_ &= ~(1u << (row & 15));
  }

  // Head of the cell's chain, or nullptr when the cell has no entry.
  uint32_t* Find(int64_t cx, int64_t row) { return cells_.Find(cx, row); }
  [[gnu::always_inline]] void Prefetch(int64_t cx, int64_t row) const { cells_.Prefetch(cx, row); }
  // Room for `more` cells beyond those held, before a bulk insertion.
  void ReserveMore(size_t more) { cells_.Reserve(cells_.CellCount() + more); }

  // Forgets every sector and cell; the cell table's memory is kept.
  void Clear() {
    cells_.Clear();
    count_ = 0;
    levelCounts_.fill(0);
    levelMask_ = 0;
    std::fill(blocks_.begin(), blocks_.end(), 0);
  }

  size_t Count() const { return count_; }
  size_t MemoryBytes() const { return cells_.MemoryBytes() + blocks_.capacity() * sizeof(uint64_t); }

  // Calls fn(head) for every chain whose entries can reach into `rect` (a
  // head the caller may change, to unlink). Returns false, calling nothing,
  // when that would mean more cells than there are sectors in the grid.
  template <class Fn>
  bool ForCellsIn(const WorldRect& rect, Fn fn) const {
    if (count_ == 0) return true;
    // An entry's reach starts in its cell and spans at most one cell size.
    auto first = [](int64_t low, int shift) { return (low - (int64_t{1} << shift)) >> shift; };
    uint64_t cells = 0;
    // Only levels that hold a sector are looked at.
    for (uint32_t levels = levelMask_; levels != 0; levels &= levels - 1) {
      const int level = std::countr_zero(levels);
      const int shift = LevelShift(level);
      cells += static_cast<uint64_t>(((rect.right - 1) >> shift) - first(rect.left, shift) + 1) *
               static_cast<uint64_t>(((rect.bottom - 1) >> shift) - first(rect.top, shift) + 1);
      if (cells > count_ + 64) return false;
    }
    CellHash& hash = const_cast<CellHash&>(cells_);
    for (uint32_t levels = levelMask_; levels != 0; levels &= levels - 1) {
      const int level = std::countr_zero(levels);
      const int shift = LevelShift(level);
      for (int64_t cy = first(rect.top, shift); cy <= (rect.bottom - 1) >> shift; ++cy)
        for (int64_t cx = first(rect.left, shift); cx <= (rect.right - 1) >> shift; ++cx)
          if (BlockMayHold(cx, LevelRow(cy, level)))
            if (uint32_t* head = hash.Find(cx, LevelRow(cy, level))) fn(*head);
    }
    return true;
  }

 private:
  // Blocks of 16 x 16 cells of one level that may hold a sector: one bit
  // per block, hashed into a small table that stays in the cache, set when
  // a sector goes into the block and cleared only by Clear. A query skips a
  // cell whose bit is clear without touching the cell table, which a
  // million large sectors make far bigger than the cache.
  static constexpr int kBlockBitsLog2 = 16;
  static size_t BlockBit(int64_t cx, int64_t row) {
    const uint64_t level = static_cast<uint64_t>(row) & 15;
    const uint64_t bx = static_cast<uint64_t>(cx >> 4), by = static_cast<uint64_t>((row >> 4) >> 4);
    uint64_t h = (bx * 0x9e3779b97f4a7c15ULL) ^ (by * 0xc2b2ae3d27d4eb4fULL) ^ (level * 0x165667b19e3779f9ULL);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<size_t>(h >> (64 - kBlockBitsLog2));
  }
  void NoteBlock(int64_t cx, int64_t row) {
    if (blocks_.empty()) blocks_.assign((size_t{1} << kBlockBitsLog2) / 64, 0);
    const size_t bit = BlockBit(cx, row);
    blocks_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  bool BlockMayHold(int64_t cx, int64_t row) const {
    const size_t bit = BlockBit(cx, row);
    return !blocks_.empty() && (blocks_[bit / 64] >> (bit % 64) & 1) != 0;
  }

  CellHash cells_;
  size_t count_ = 0;                            // sectors held
  std::array<size_t, kLevels> levelCounts_{};  // of them, per level
  uint32_t levelMask_ = 0;                      // bit L: levelCounts_[L] != 0
  std::vector<uint64_t> blocks_;                // see BlockBit; empty until a sector comes
};

}  // namespace kelmar
