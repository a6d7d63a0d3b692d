#include "map/cell_hash.h"

#include <cstring>
#include <utility>

namespace kelmar {

uint32_t& CellHash::Get(int64_t cx, int64_t cy) {
  // Keep the load at or below 3/4 so probe runs stay short.
  if ((used_ + 1) * 4 > entries_.size() * 3) Rehash(entries_.empty() ? 64 : entries_.size() * 2);
  const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
  const uint32_t tag = Tag(x);
  for (size_t i = Home(x, y);; i = (i + 1) & mask_) {
    Entry& e = entries_[i];
    if (e.tag == tag && e.cy == y) return e.head;
    if (e.tag == kEmpty) {
      e = {tag, y, kNoSlot};
      ++used_;
      return e.head;
    }
  }
}

void CellHash::Clear() {
  if (!entries_.empty()) std::memset(static_cast<void*>(entries_.data()), 0, entries_.size() * sizeof(Entry));
  used_ = 0;
}

void CellHash::Release() {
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
  std::vector<Entry> old(capacity, Entry{kEmpty, 0, 0});
  old.swap(entries_);
  mask_ = capacity - 1;
  for (const Entry& e : old) {
    if (e.tag == kEmpty) continue;
    const int32_t cx = static_cast<int32_t>(e.tag ^ 0x80000000u);
    for (size_t i = Home(cx, e.cy);; i = (i + 1) & mask_) {
      if (entries_[i].tag == kEmpty) {
        entries_[i] = e;
        break;
      }
    }
  }
}

}  // namespace kelmar
