#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace kelmar;

namespace {

bool AllZero(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Both kinds of block at the sizes around the line between heap and mapped
// blocks: aligned as promised, every byte usable, zeroed when asked (also
// once faulted in ahead), counted as held while mapped and given back whole.
TEST(LargeMemory, BlocksOnEitherSideOfTheLargeSize) {
  const size_t kMiB = size_t{1} << 20;
  const size_t sizes[] = {1, 4096, kLargeBlockBytes - 1, kLargeBlockBytes, kLargeBlockBytes + 1, 9 * kMiB + 3};
  for (const bool zeroed : {false, true}) {
    for (const size_t size : sizes) {
      SCOPED_TRACE((zeroed ? "zeroed, " : "unset, ") + std::to_string(size) + " bytes");
      const size_t heldBefore = LargeBlockBytesHeld();
      auto* p = static_cast<unsigned char*>(zeroed ? AllocateZeroedBlock(size) : AllocateBlock(size));
      ASSERT_NE(p, nullptr);
      const size_t alignment = IsLargeBlock(size) ? kHugePageBytes : alignof(std::max_align_t);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      const size_t held = IsLargeBlock(size) ? (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes : 0;
      EXPECT_EQ(LargeBlockBytesHeld() - heldBefore, held);
      PrefaultBlock(p, size);  // changes no byte
      if (zeroed) {
        EXPECT_TRUE(AllZero(p, size));
      }
      std::memset(p, 0xA5, size);
      EXPECT_EQ(p[0], 0xA5);
      EXPECT_EQ(p[size - 1], 0xA5);
      FreeBlock(p, size);
      EXPECT_EQ(LargeBlockBytesHeld(), heldBefore);
    }
  }
  EXPECT_EQ(AllocateBlock(0), nullptr);
  EXPECT_EQ(AllocateZeroedBlock(0), nullptr);
  FreeBlock(nullptr, 0);
  FreeBlock(nullptr, kLargeBlockBytes);
  PrefaultBlock(nullptr, kLargeBlockBytes);
}

// A vector grows from heap blocks into mapped ones and back down again
// (shrink_to_fit), keeping every element; the mapped memory goes back.
TEST(LargeMemory, VectorKeepsItsElementsAcrossTheLargeSize) {
  const size_t heldBefore = LargeBlockBytesHeld();
  {
    std::vector<uint32_t, LargeBlockAllocator<uint32_t>> v;
    const uint32_t n = 3 * kLargeBlockBytes / sizeof(uint32_t);
    for (uint32_t i = 0; i < n; ++i) v.push_back(i * 2654435761u);
    EXPECT_GT(LargeBlockBytesHeld(), heldBefore);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(v[i], i * 2654435761u) << i;
    v.resize(100);
    v.shrink_to_fit();
    EXPECT_EQ(LargeBlockBytesHeld(), heldBefore);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(v[i], i * 2654435761u) << i;
  }
  EXPECT_EQ(LargeBlockBytesHeld(), heldBefore);
}

}  // namespace
