// The texture an entity shows, as the entity keeps it: a 32-bit number that
// stands for the image's address and the entity's kept name, so each of the
// million entities of a big map is 12 bytes smaller than with the address
// and the kept name held apart.
//
// keptName: 0, or 1 + a position in the map's unresolvedNames (map_content.h):
// the entity was read from a map file with a texture name that matches no
// texture. It draws with texture 0 like any such entity, and a save writes
// the kept name instead of texture 0's. Tools never copy it: a ref made
// from an image alone has none, and so has every ref a tool makes.
//
// Contract: a TextureRef is made from any image address (nullptr included)
// and a kept name, and gives both back; two refs hold the same number
// exactly when both are the same. Numbers come from one table for the whole
// program that only grows: a pair gets its number the first time it is seen
// and keeps it (an image freed and another made at the same address share
// it, as they would share the pointer), so the table holds at most as many
// pairs as the largest map read had distinct unresolved names, plus the
// images. Making a ref from a new pair takes a lock and a hash lookup, so
// hot paths (a map load) make each ref once and copy it. Kept names must be
// dense (the reader's are positions + 1 in one map's table): the table holds
// a number for every kept name up to the largest seen. Reading a ref back
// is two loads from the table, safe from any thread for a ref it was handed.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/image.h"

namespace kelmar {

namespace texture_ref_detail {
struct Pair {
  const Image* image;
  uint32_t keptName;
};
// Numbers 1, 2, ... in chunks that never move once made, so a reader needs
// no lock: the number it holds was handed out after its slot was written.
// Zero before the program starts (no constructor runs), so refs in static
// storage may be read at any time.
inline constexpr uint32_t kChunkBits = 12;
inline constexpr uint32_t kChunkSize = uint32_t{1} << kChunkBits;
inline constexpr uint32_t kChunks = uint32_t{1} << 16;  // 2^28 pairs, far beyond any program's
extern std::atomic<const Pair*> gChunks[kChunks];
}  // namespace texture_ref_detail

class TextureRef {
 public:
  TextureRef() = default;
  // Implicit both ways, so an entity's texture reads and is set like the
  // address it stands for; a ref made so has no kept name.
  TextureRef(const Image* image) : number_(image == nullptr ? 0 : NumberOf(image, 0)) {}  // NOLINT
  TextureRef(const Image* image, uint32_t keptName)
      : number_(image == nullptr && keptName == 0 ? 0 : NumberOf(image, keptName)) {}
  operator const Image*() const { return number_ == 0 ? nullptr : PairOf(number_).image; }  // NOLINT
  const Image* operator->() const { return *this; }

  uint32_t KeptName() const { return number_ == 0 ? 0 : PairOf(number_).keptName; }
  // Equal exactly when the images and the kept names are; 0 for neither.
  uint32_t Number() const { return number_; }

 private:
  static uint32_t NumberOf(const Image* image, uint32_t keptName);
  static const texture_ref_detail::Pair& PairOf(uint32_t number) {
    using namespace texture_ref_detail;
    return gChunks[number >> kChunkBits].load(std::memory_order_acquire)[number & (kChunkSize - 1)];
  }

  uint32_t number_ = 0;
};

}  // namespace kelmar
