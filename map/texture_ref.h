// The texture an entity shows, as the entity keeps it: a 32-bit number that
// stands for the image's address, so each of the million entities of a big
// map is 4 bytes smaller than with the address itself.
//
// Contract: a TextureRef is made from any image address (nullptr included)
// and gives that very address back; two refs hold the same number exactly
// when they were made from the same address. Numbers come from one table
// for the whole program that only grows: an address gets its number the
// first time it is seen and keeps it (an image freed and another made at
// the same address share it, as they would share the pointer). Making a ref
// from a new address takes a lock and a hash lookup, so hot paths (a map
// load) make each ref once and copy it; reading the address back is two
// loads from the table, safe from any thread for a ref it was handed.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/image.h"

namespace kelmar {

namespace texture_ref_detail {
// Numbers 1, 2, ... in chunks that never move once made, so a reader needs
// no lock: the number it holds was handed out after its slot was written.
// Zero before the program starts (no constructor runs), so refs in static
// storage may be read at any time.
inline constexpr uint32_t kChunkBits = 12;
inline constexpr uint32_t kChunkSize = uint32_t{1} << kChunkBits;
inline constexpr uint32_t kChunks = uint32_t{1} << 16;  // 2^28 addresses, far beyond any program's images
extern std::atomic<const Image**> gChunks[kChunks];
}  // namespace texture_ref_detail

class TextureRef {
 public:
  TextureRef() = default;
  // Implicit both ways, so an entity's texture reads and is set like the
  // address it stands for.
  TextureRef(const Image* image) : number_(image == nullptr ? 0 : NumberOf(image)) {}  // NOLINT
  operator const Image*() const { return number_ == 0 ? nullptr : AddressOf(number_); }  // NOLINT
  const Image* operator->() const { return *this; }

  // Equal exactly when the addresses are; 0 for nullptr.
  uint32_t Number() const { return number_; }

 private:
  static uint32_t NumberOf(const Image* image);
  static const Image* AddressOf(uint32_t number) {
    using namespace texture_ref_detail;
    return gChunks[number >> kChunkBits].load(std::memory_order_acquire)[number & (kChunkSize - 1)];
  }

  uint32_t number_ = 0;
};

}  // namespace kelmar
