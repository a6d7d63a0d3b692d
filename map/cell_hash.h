// Open-addressing hash from a 16-pixel grid cell to the head of that cell's
// chain of list slots. Cells are never deleted one by one: an emptied cell
// keeps its entry with head kNoSlot until the owner rebuilds or clears.
//
// Two entry formats, one in use at a time. While every cell lies within
// +-kNearCells of the origin (any map drawn by hand, and every map of the
// benchmarks) an entry is 8 bytes: the cell packed into 32 bits, and the
// head. The first cell beyond that turns the table into 12-byte entries
// that hold any cell of Int coordinates, and it stays so until Release.
//
// Tables are sized to the cells they hold, not to powers of two (an index is
// mapped onto the table by a multiply), and kept at most 3/4 full; Reserve
// sizes one to 3/5 full, so a bulk insertion sized once never rehashes.
//
// A table is a zeroed block (platform/large_memory.h): a big one is fresh
// kernel memory on huge pages, zero before anything is written, so growing
// to a new table costs no pass of zeroing; its pages are faulted in at once,
// for the cells land all over it.
//
// Find and Get may hand out a head's address; a Get that adds a cell may
// move every entry, so an address lives until the next Get, Reserve or Clear.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kelmar {

constexpr uint32_t kNoSlot = UINT32_MAX;

// Cell of a world coordinate: floor division by 16, so off-grid and negative
// positions land in the cell that contains them.
constexpr int64_t CellOf(int64_t worldCoordinate) { return worldCoordinate >> 4; }

namespace cell_hash_detail {

// A cell within +-kNearCells on both axes, packed into 32 bits that are never
// 0 (the empty entry): each coordinate plus 2^15 lies in [1, 2^16).
inline constexpr int32_t kNearCells = (1 << 15) - 1;
struct NearEntry {
  uint32_t cell;
  uint32_t head;
  static bool Holds(int32_t x, int32_t y) {
    return x >= -kNearCells && x <= kNearCells && y >= -kNearCells && y <= kNearCells;
  }
  static uint32_t Pack(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x + 32768) << 16) | static_cast<uint32_t>(y + 32768);
  }
  static NearEntry Make(int32_t x, int32_t y) { return {Pack(x, y), kNoSlot}; }
  bool Is(int32_t x, int32_t y) const { return cell == Pack(x, y); }
  bool Empty() const { return cell == 0; }
  int32_t X() const { return static_cast<int32_t>(cell >> 16) - 32768; }
  int32_t Y() const { return static_cast<int32_t>(cell & 0xFFFF) - 32768; }
};
// Any cell of Int coordinates: those lie within +-2^27, so tag is never 0.
struct WideEntry {
  uint32_t tag;  // x with its sign bit flipped
  int32_t y;
  uint32_t head;
  static WideEntry Make(int32_t x, int32_t y) { return {static_cast<uint32_t>(x) ^ 0x80000000u, y, kNoSlot}; }
  bool Is(int32_t x, int32_t y) const { return tag == (static_cast<uint32_t>(x) ^ 0x80000000u) && this->y == y; }
  bool Empty() const { return tag == 0; }
  int32_t X() const { return static_cast<int32_t>(tag ^ 0x80000000u); }
  int32_t Y() const { return y; }
};

// Linear probing over entries whose all-zero bytes are the empty entry. The
// four cells of each 2 x 2 block get neighbouring entries, so walks over
// neighbouring cells (a map load in file order, a drag of the cursor, the
// window's cells) touch a quarter of the cache lines.
template <class Entry>
class Table {
 public:
  Table() = default;
  Table(const Table& other);
  Table& operator=(const Table& other);
  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  ~Table();

  const uint32_t* Find(int32_t x, int32_t y) const {
    if (capacity_ == 0) return nullptr;
    for (size_t i = Home(x, y);; i = Next(i)) {
      const Entry& e = entries_[i];
      if (e.Is(x, y)) return &e.head;
      if (e.Empty()) return nullptr;
    }
  }
  uint32_t& Get(int32_t x, int32_t y);
  // Adds the cell, which is not in the table, with `head`; no growing.
  void Put(int32_t x, int32_t y, uint32_t head);
  // The home entry's line and the next: three fifths full, a block's cells
  // often sit one block on.
  [[gnu::always_inline]] void Prefetch(int32_t x, int32_t y) const {
    if (capacity_ == 0) return;
    const size_t home = Home(x, y);
    __builtin_prefetch(entries_ + home);
    __builtin_prefetch(entries_ + (home + 4 < capacity_ ? home + 4 : 0));
  }
  // Calls fn(x, y, head) for every cell held.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (size_t i = 0; i < capacity_; ++i)
      if (!entries_[i].Empty()) fn(entries_[i].X(), entries_[i].Y(), entries_[i].head);
  }

  void Clear();
  void Release();
  void Reserve(size_t cells);
  size_t Capacity() const { return capacity_; }
  size_t CellCount() const { return used_; }
  size_t MemoryBytes() const { return capacity_ * sizeof(Entry); }

 private:
  size_t Home(int32_t x, int32_t y) const {
    const uint32_t bx = static_cast<uint32_t>(x) >> 1, by = static_cast<uint32_t>(y) >> 1;
    uint64_t h = (uint64_t{bx} << 32) | by;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // The high half of h times the block count picks a block evenly.
    const size_t block = static_cast<size_t>(((h >> 32) * (capacity_ >> 2)) >> 32);
    return (block << 2) | (static_cast<size_t>(y & 1) << 1) | static_cast<size_t>(x & 1);
  }
  size_t Next(size_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }
  void Rehash(size_t capacity);

  Entry* entries_ = nullptr;  // capacity_ entries, a zeroed block
  size_t capacity_ = 0;       // a multiple of 4, below 2^34
  size_t used_ = 0;
};

}  // namespace cell_hash_detail

class CellHash {
 public:
  // Head of the cell's chain, or nullptr when the cell has no entry.
  const uint32_t* Find(int64_t cx, int64_t cy) const {
    const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
    if (wide_) return wideTable_.Find(x, y);
    return cell_hash_detail::NearEntry::Holds(x, y) ? near_.Find(x, y) : nullptr;
  }
  uint32_t* Find(int64_t cx, int64_t cy) {
    return const_cast<uint32_t*>(static_cast<const CellHash*>(this)->Find(cx, cy));
  }

  // Head of the cell's chain; a new cell starts with kNoSlot.
  uint32_t& Get(int64_t cx, int64_t cy) {
    const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
    if (!wide_ && cell_hash_detail::NearEntry::Holds(x, y)) return near_.Get(x, y);
    return GetWide(x, y);
  }

  // Starts fetching the cell's entry into the cache: a bulk insertion asks
  // for the cells a few entries ahead, so their misses overlap.
  // Always inlined: GCC 12 takes a function that only prefetches for one
  // without side effects and drops the calls to it.
  [[gnu::always_inline]] void Prefetch(int64_t cx, int64_t cy) const {
    const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
    if (wide_)
      wideTable_.Prefetch(x, y);
    else
      near_.Prefetch(x, y);
  }

  // Forgets every cell but keeps the table, so refilling it after a map
  // load does not fault in fresh pages again.
  void Clear();
  void Release();  // forgets every cell and frees the table
  // Room for `cells` cells in all without growing again; a table sized this
  // way before a bulk insertion is made once instead of doubling its way up.
  void Reserve(size_t cells);
  size_t Capacity() const { return wide_ ? wideTable_.Capacity() : near_.Capacity(); }
  size_t CellCount() const { return wide_ ? wideTable_.CellCount() : near_.CellCount(); }
  size_t MemoryBytes() const { return near_.MemoryBytes() + wideTable_.MemoryBytes(); }
  // Whether the table holds 12-byte entries (a cell beyond the near range came).
  bool Wide() const { return wide_; }

 private:
  uint32_t& GetWide(int32_t x, int32_t y);  // widens the table first if need be

  cell_hash_detail::Table<cell_hash_detail::NearEntry> near_;
  cell_hash_detail::Table<cell_hash_detail::WideEntry> wideTable_;
  bool wide_ = false;
};

}  // namespace kelmar
