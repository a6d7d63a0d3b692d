// Open-addressing hash from a 16-pixel grid cell to the head of that cell's
// chain of list slots. Cells are never deleted one by one: an emptied cell
// keeps its entry with head kNoSlot until the owner rebuilds or clears.
//
// The table is a zeroed block (platform/large_memory.h): a big one is
// fresh kernel memory on huge pages, zero before anything is written, so
// growing to a new table costs no pass of zeroing; its pages are faulted in
// at once, for the cells land all over it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kelmar {

constexpr uint32_t kNoSlot = UINT32_MAX;

// Cell of a world coordinate: floor division by 16, so off-grid and negative
// positions land in the cell that contains them.
constexpr int64_t CellOf(int64_t worldCoordinate) { return worldCoordinate >> 4; }

class CellHash {
 public:
  CellHash() = default;
  CellHash(const CellHash& other);
  CellHash& operator=(const CellHash& other);
  CellHash(CellHash&& other) noexcept;
  CellHash& operator=(CellHash&& other) noexcept;
  ~CellHash();

  // Head of the cell's chain, or nullptr when the cell has no entry.
  const uint32_t* Find(int64_t cx, int64_t cy) const {
    if (capacity_ == 0) return nullptr;
    const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
    const uint32_t tag = Tag(x);
    for (size_t i = Home(x, y);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.tag == tag && e.cy == y) return &e.head;
      if (e.tag == kEmpty) return nullptr;
    }
  }
  uint32_t* Find(int64_t cx, int64_t cy) {
    return const_cast<uint32_t*>(static_cast<const CellHash*>(this)->Find(cx, cy));
  }

  // Head of the cell's chain; a new cell starts with kNoSlot.
  uint32_t& Get(int64_t cx, int64_t cy);

  // Starts fetching the cell's entry into the cache: a bulk insertion asks
  // for the cells a few entries ahead, so their misses overlap.
  // Always inlined: GCC 12 takes a function that only prefetches for one
  // without side effects and drops the calls to it.
  [[gnu::always_inline]] void Prefetch(int64_t cx, int64_t cy) const {
    if (capacity_ != 0)
      __builtin_prefetch(entries_ + Home(static_cast<int32_t>(cx), static_cast<int32_t>(cy)));
  }

  // Forgets every cell but keeps the table, so refilling it after a map
  // load does not fault in fresh pages again.
  void Clear();
  void Release();  // forgets every cell and frees the table
  // Room for `cells` cells in all without growing again; a table sized this
  // way before a bulk insertion is made once instead of doubling its way up.
  void Reserve(size_t cells);
  size_t Capacity() const { return capacity_; }
  size_t CellCount() const { return used_; }
  size_t MemoryBytes() const { return capacity_ * sizeof(Entry); }

 private:
  // All zero bytes is an empty entry, so clearing the table is a memset.
  struct Entry {
    uint32_t tag;  // Tag(cx)
    int32_t cy;
    uint32_t head;
  };
  static constexpr uint32_t kEmpty = 0;
  // Cells of Int coordinates lie within +-2^27, so no cell has tag 0.
  static uint32_t Tag(int32_t cx) { return static_cast<uint32_t>(cx) ^ 0x80000000u; }

  // The four cells of each 2 x 2 block get neighbouring entries, so walks
  // over neighbouring cells (a map load in file order, a drag of the cursor,
  // the window's cells) touch a quarter of the cache lines.
  size_t Home(int32_t x, int32_t y) const {
    const uint32_t bx = static_cast<uint32_t>(x) >> 1, by = static_cast<uint32_t>(y) >> 1;
    uint64_t h = (uint64_t{bx} << 32) | by;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return ((static_cast<size_t>(h) << 2) | ((y & 1) << 1) | (x & 1)) & mask_;
  }
  void Rehash(size_t capacity);

  Entry* entries_ = nullptr;  // capacity_ entries, a zeroed block
  size_t capacity_ = 0;
  size_t mask_ = 0;
  size_t used_ = 0;
};

}  // namespace kelmar
