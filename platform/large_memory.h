// Memory for the program's big arrays: the map lists' slots, their cell
// tables, a map file's bytes. A block of kLargeBlockBytes or more is mapped
// from the kernel by itself, aligned to 2 MiB, with transparent huge pages
// asked for (madvise MADV_HUGEPAGE); anything smaller comes from the heap as
// usual, so small maps and small lists use ordinary memory.
//
// Why: the first load of a big map spent most of its time faulting in fresh
// 4 KiB pages and zeroing a cell table before filling it. A 2 MiB page is
// one fault instead of 512 and one TLB entry instead of 512, and memory
// fresh from the kernel is already zero, so a table that must start zeroed
// needs no pass of its own: each page is zeroed when it is first touched.
//
// Where the kernel gives no huge pages (transparent_hugepage "never", a
// kernel without them, no 2 MiB page free) the request is ignored and the
// block is ordinary 4 KiB pages: the same contents, only not faster. With
// "madvise" (the usual default) or "always" the kernel takes the advice.
//
// Contract:
// - AllocateBlock(n) returns n bytes aligned for any type (alignment of
//   max_align_t; 2 MiB for a large block), their contents unset;
//   AllocateZeroedBlock(n) the same with every byte zero. Both return
//   nullptr for n == 0 and throw std::bad_alloc when no memory is left.
// - FreeBlock(p, n) gives back a block with the very size it was asked with;
//   nullptr is ignored. Whether a block is large is decided by that size
//   alone, the same on both calls.
// - A large block's address space is rounded up to whole 2 MiB pages; only
//   pages touched take memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace kelmar {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;
inline constexpr size_t kLargeBlockBytes = size_t{4} << 20;

constexpr bool IsLargeBlock(size_t bytes) { return bytes >= kLargeBlockBytes; }

void* AllocateBlock(size_t bytes);
void* AllocateZeroedBlock(size_t bytes);
void FreeBlock(void* block, size_t bytes);

// Faults in every page of a large block for writing, in one call, where
// the kernel can (Linux 5.14 and later); does nothing for a small block or
// elsewhere. For a block about to be written all over in random order (a
// cell table): touched page by page, each page would fault twice, a read
// mapping the shared zero page and the write after it copying that.
void PrefaultBlock(void* block, size_t bytes);

// Address space held in large blocks now, whole 2 MiB pages counted: the
// heap's own statistics (mallinfo2) do not see these blocks.
size_t LargeBlockBytesHeld();

// A standard allocator over the blocks above, for std::vector and the like.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  static_assert(alignof(T) <= alignof(std::max_align_t), "blocks are aligned for max_align_t");

  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { FreeBlock(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace kelmar
