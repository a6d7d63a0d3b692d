#include "map/cell_hash.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/large_memory.h"

namespace kelmar {
namespace cell_hash_detail {

namespace {
// The table size that holds `cells` at 3/5 full: a multiple of 4, at least 64.
// That costs 13.3 bytes per cell; at 2/3 full (12 bytes) a 1M map loaded
// 3 - 5 % slower than at 3/5, for longer probe runs.
size_t RoomFor(size_t cells) { return std::max<size_t>(64, (cells + cells * 2 / 3 + 3) & ~size_t{3}); }
}  // namespace

template <class Entry>
Table<Entry>::Table(const Table& other) : capacity_(other.capacity_), used_(other.used_) {
  entries_ = static_cast<Entry*>(AllocateBlock(capacity_ * sizeof(Entry)));
  if (capacity_ != 0) std::memcpy(static_cast<void*>(entries_), other.entries_, capacity_ * sizeof(Entry));
}

template <class Entry>
Table<Entry>& Table<Entry>::operator=(const Table& other) {
  if (this != &other) {
    Table copy(other);
    *this = std::move(copy);
  }
  return *this;
}

template <class Entry>
Table<Entry>::Table(Table&& other) noexcept
    : entries_(std::exchange(other.entries_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      used_(std::exchange(other.used_, 0)) {}

template <class Entry>
Table<Entry>& Table<Entry>::operator=(Table&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(entries_, other.entries_);
    std::swap(capacity_, other.capacity_);
    std::swap(used_, other.used_);
  }
  return *this;
}

template <class Entry>
Table<Entry>::~Table() {
  FreeBlock(entries_, capacity_ * sizeof(Entry));
}

template <class Entry>
uint32_t& Table<Entry>::Get(int32_t x, int32_t y) {
  // Keep the load at or below 3/4 so probe runs stay short.
  if ((used_ + 1) * 4 > capacity_ * 3) Rehash(capacity_ == 0 ? 64 : capacity_ * 2);
  for (size_t i = Home(x, y);; i = Next(i)) {
    Entry& e = entries_[i];
    if (e.Is(x, y)) return e.head;
    if (e.Empty()) {
      e = Entry::Make(x, y);
      ++used_;
      return e.head;
    }
  }
}

template <class Entry>
void Table<Entry>::Put(int32_t x, int32_t y, uint32_t head) {
  size_t i = Home(x, y);
  while (!entries_[i].Empty()) i = Next(i);
  entries_[i] = Entry::Make(x, y);
  entries_[i].head = head;
  ++used_;
}

template <class Entry>
void Table<Entry>::Clear() {
  // With no cell the table is still all zero: nothing to touch.
  if (used_ != 0) std::memset(static_cast<void*>(entries_), 0, capacity_ * sizeof(Entry));
  used_ = 0;
}

template <class Entry>
void Table<Entry>::Release() {
  FreeBlock(entries_, capacity_ * sizeof(Entry));
  entries_ = nullptr;
  capacity_ = 0;
  used_ = 0;
}

template <class Entry>
void Table<Entry>::Reserve(size_t cells) {
  const size_t needed = RoomFor(cells);
  if (needed <= capacity_) return;
  // Sized exactly for a first fill; a table that already holds cells at
  // least doubles, so reserving a few more at a time stays linear.
  Rehash(used_ == 0 ? needed : std::max(needed, capacity_ * 2));
}

template <class Entry>
void Table<Entry>::Rehash(size_t capacity) {
  Entry* const old = entries_;
  const size_t oldCapacity = capacity_;
  // Zero already, which is every entry empty.
  entries_ = static_cast<Entry*>(AllocateZeroedBlock(capacity * sizeof(Entry)));
  // Cells land all over the table: have its pages now, one fault each.
  PrefaultBlock(entries_, capacity * sizeof(Entry));
  capacity_ = capacity;
  for (size_t k = 0; k < oldCapacity && used_ != 0; ++k) {
    const Entry& e = old[k];
    if (e.Empty()) continue;
    size_t i = Home(e.X(), e.Y());
    while (!entries_[i].Empty()) i = Next(i);
    entries_[i] = e;
  }
  FreeBlock(old, oldCapacity * sizeof(Entry));
}

template class Table<NearEntry>;
template class Table<WideEntry>;

}  // namespace cell_hash_detail

uint32_t& CellHash::GetWide(int32_t x, int32_t y) {
  if (!wide_) {
    wideTable_.Reserve(std::max(near_.CellCount() + 1, near_.Capacity() * 2 / 3));
    near_.ForEach([&](int32_t nx, int32_t ny, uint32_t head) { wideTable_.Put(nx, ny, head); });
    near_.Release();
    wide_ = true;
  }
  return wideTable_.Get(x, y);
}

void CellHash::Clear() {
  near_.Clear();
  wideTable_.Clear();
}

void CellHash::Release() {
  near_.Release();
  wideTable_.Release();
  wide_ = false;
}

void CellHash::Reserve(size_t cells) {
  if (wide_)
    wideTable_.Reserve(cells);
  else
    near_.Reserve(cells);
}

}  // namespace kelmar
