#include "map/cell_hash.h"

#include <cstring>
#include <utility>

#include "platform/large_memory.h"

namespace kelmar {

CellHash::CellHash(const CellHash& other) : capacity_(other.capacity_), mask_(other.mask_), used_(other.used_) {
  entries_ = static_cast<Entry*>(AllocateBlock(capacity_ * sizeof(Entry)));
  if (capacity_ != 0) std::memcpy(static_cast<void*>(entries_), other.entries_, capacity_ * sizeof(Entry));
}

CellHash& CellHash::operator=(const CellHash& other) {
  if (this != &other) {
    CellHash copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CellHash::CellHash(CellHash&& other) noexcept
    : entries_(std::exchange(other.entries_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mask_(std::exchange(other.mask_, 0)),
      used_(std::exchange(other.used_, 0)) {}

CellHash& CellHash::operator=(CellHash&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(entries_, other.entries_);
    std::swap(capacity_, other.capacity_);
    std::swap(mask_, other.mask_);
    std::swap(used_, other.used_);
  }
  return *this;
}

CellHash::~CellHash() { FreeBlock(entries_, capacity_ * sizeof(Entry)); }

uint32_t& CellHash::Get(int64_t cx, int64_t cy) {
  // Keep the load at or below 3/4 so probe runs stay short.
  if ((used_ + 1) * 4 > capacity_ * 3) Rehash(capacity_ == 0 ? 64 : capacity_ * 2);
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
  // With no cell the table is still all zero: nothing to touch.
  if (used_ != 0) std::memset(static_cast<void*>(entries_), 0, capacity_ * sizeof(Entry));
  used_ = 0;
}

void CellHash::Release() {
  FreeBlock(entries_, capacity_ * sizeof(Entry));
  entries_ = nullptr;
  capacity_ = 0;
  mask_ = 0;
  used_ = 0;
}

void CellHash::Reserve(size_t cells) {
  size_t capacity = 64;
  while (cells * 4 > capacity * 3) capacity *= 2;
  if (capacity > capacity_) Rehash(capacity);
}

void CellHash::Rehash(size_t capacity) {
  Entry* const old = entries_;
  const size_t oldCapacity = capacity_;
  // Zero already, which is every entry empty (kEmpty is 0).
  entries_ = static_cast<Entry*>(AllocateZeroedBlock(capacity * sizeof(Entry)));
  // Cells land all over the table: have its pages now, one fault each.
  PrefaultBlock(entries_, capacity * sizeof(Entry));
  capacity_ = capacity;
  mask_ = capacity - 1;
  for (size_t k = 0; k < oldCapacity && used_ != 0; ++k) {
    const Entry& e = old[k];
    if (e.tag == kEmpty) continue;
    const int32_t cx = static_cast<int32_t>(e.tag ^ 0x80000000u);
    for (size_t i = Home(cx, e.cy);; i = (i + 1) & mask_) {
      if (entries_[i].tag == kEmpty) {
        entries_[i] = e;
        break;
      }
    }
  }
  FreeBlock(old, oldCapacity * sizeof(Entry));
}

}  // namespace kelmar
