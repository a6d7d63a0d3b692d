// Open-addressing hash from a 16-pixel grid cell to the head of that cell's
// chain of list slots. Cells are never deleted one by one: an emptied cell
// keeps its entry with head kNoSlot until the owner rebuilds or clears.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kNoSlot = UINT32_MAX;

// Cell of a world coordinate: floor division by 16, so off-grid and negative
// positions land in the cell that contains them.
constexpr int64_t CellOf(int64_t worldCoordinate) { return worldCoordinate >> 4; }

class CellHash {
 public:
  // Head of the cell's chain, or nullptr when the cell has no entry.
  const uint32_t* Find(int64_t cx, int64_t cy) const {
    if (entries_.empty()) return nullptr;
    const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
    for (size_t i = Home(x, y);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.cx == x && e.cy == y) return &e.head;
      if (e.cx == kEmpty) return nullptr;
    }
  }
  uint32_t* Find(int64_t cx, int64_t cy) {
    return const_cast<uint32_t*>(static_cast<const CellHash*>(this)->Find(cx, cy));
  }

  // Head of the cell's chain; a new cell starts with kNoSlot.
  uint32_t& Get(int64_t cx, int64_t cy);

  void Clear();  // releases the memory too
  void Reserve(size_t cells);
  size_t CellCount() const { return used_; }
  size_t MemoryBytes() const { return entries_.capacity() * sizeof(Entry); }

 private:
  struct Entry {
    int32_t cx;
    int32_t cy;
    uint32_t head;
  };
  // Cells of Int coordinates lie within +-2^27, so this never names one.
  static constexpr int32_t kEmpty = INT32_MIN;

  size_t Home(int32_t x, int32_t y) const {
    uint64_t h = (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h) & mask_;
  }
  void Rehash(size_t capacity);

  std::vector<Entry> entries_;
  size_t mask_ = 0;
  size_t used_ = 0;
};
