#include "map/cell_hash.h"

#include <utility>

uint32_t& CellHash::Get(int64_t cx, int64_t cy) {
  // Keep the load at or below 3/4 so probe runs stay short.
  if ((used_ + 1) * 4 > entries_.size() * 3) Rehash(entries_.empty() ? 64 : entries_.size() * 2);
  const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
  for (size_t i = Home(x, y);; i = (i + 1) & mask_) {
    Entry& e = entries_[i];
    if (e.cx == x && e.cy == y) return e.head;
    if (e.cx == kEmpty) {
      e = {x, y, kNoSlot};
      ++used_;
      return e.head;
    }
  }
}

void CellHash::Clear() {
  std::vector<Entry>().swap(entries_);
  mask_ = 0;
  used_ = 0;
}

void CellHash::Reserve(size_t cells) {
  size_t capacity = 64;
  while (cells * 4 > capacity * 3) capacity *= 2;
  if (capacity > entries_.size()) Rehash(capacity);
}

void CellHash::Rehash(size_t capacity) {
  std::vector<Entry> old(capacity, Entry{kEmpty, 0, kNoSlot});
  old.swap(entries_);
  mask_ = capacity - 1;
  for (const Entry& e : old) {
    if (e.cx == kEmpty) continue;
    for (size_t i = Home(e.cx, e.cy);; i = (i + 1) & mask_) {
      if (entries_[i].cx == kEmpty) {
        entries_[i] = e;
        break;
      }
    }
  }
}
