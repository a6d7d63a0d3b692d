#include "platform/large_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KELMAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMAR_ASAN 1
#endif
#endif
#ifdef KELMAR_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace kelmar {

namespace {

std::atomic<size_t> largeBytesHeld{0};

constexpr size_t WholeHugePages(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

// A mapping of whole 2 MiB pages starting on a 2 MiB boundary: mapped with
// one page to spare, then the ends outside the boundaries given back.
// Fresh anonymous memory reads as zero.
void* MapLarge(size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kHugePageBytes) throw std::bad_alloc();
  const size_t length = WholeHugePages(bytes);
  const size_t spare = length + kHugePageBytes;
  void* mapped = mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
  if (aligned > start) munmap(mapped, aligned - start);
  if (const uintptr_t end = start + spare; end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: EINVAL on a kernel without transparent huge pages, and with
  // them set to "never" it is taken and changes nothing. Either way the
  // block works as ordinary pages.
  madvise(block, length, MADV_HUGEPAGE);
#ifdef KELMAR_ASAN
  // The rounding past the end is not the caller's: let the sanitizer say so.
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + bytes, length - bytes);
#endif
  largeBytesHeld.fetch_add(length, std::memory_order_relaxed);
  return block;
}

void UnmapLarge(void* block, size_t bytes) {
  const size_t length = WholeHugePages(bytes);
#ifdef KELMAR_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, length);  // the next mapping here starts clean
#endif
  munmap(block, length);
  largeBytesHeld.fetch_sub(length, std::memory_order_relaxed);
}

}  // namespace

void* AllocateBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (IsLargeBlock(bytes)) return MapLarge(bytes);
  void* block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* AllocateZeroedBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (IsLargeBlock(bytes)) return MapLarge(bytes);  // zero already
  void* block = std::calloc(1, bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (IsLargeBlock(bytes))
    UnmapLarge(block, bytes);
  else
    std::free(block);
}

void PrefaultBlock(void* block, size_t bytes) {
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels answer EINVAL
#endif
  // Advice only: a failure (an old kernel, no memory left for the pages
  // now) leaves them to be faulted in as they are touched.
  if (block != nullptr && IsLargeBlock(bytes)) madvise(block, WholeHugePages(bytes), MADV_POPULATE_WRITE);
}

size_t LargeBlockBytesHeld() { return largeBytesHeld.load(std::memory_order_relaxed); }

}  // namespace kelmar
