// The fingerprint of a map list, kept for the idle-frame check (whether
// anything the list draws may have changed since a frame was drawn).
//
// Owns: a 64-bit sum over the list's live, indexed slots of a hash of
// (slot, every field the entity is drawn or saved by). Two states with the
// same entities in the same slots give the same value, so replacing the
// last entry by an identical one (painting over the same cell) leaves it as
// it was; any other change alters it but for a 2^-64 chance.
//
// Contract: a reader of its list's slots (map/slot_reader.h): adds
// Hash(slot, e) for every slot indexed or moved in, takes it off when the
// slot dies or its entity moves to another slot, clears with the store.
// Appended slots are hashed as the list indexes them, where the hash costs
// nothing beside the index's cache misses; Sum adds those still pending.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "map/record_schema.h"
#include "map/slot_reader.h"
#include "map/slot_store.h"

namespace kelmar {

template <class T>
class ListFingerprint : public SlotReader {
 public:
  // The fingerprint of `store`, whose slots from `indexed` on are pending.
  uint64_t Sum(const SlotStore<T>& store, size_t indexed) const {
    uint64_t sum = sum_;
    for (size_t slot = indexed; slot < store.Size(); ++slot) sum += Hash(static_cast<uint32_t>(slot), store.At(slot));
    return sum;
  }

  void SlotIndexed(const SlotStore<T>& store, uint32_t slot) { sum_ += Hash(slot, store.At(slot)); }
  void SlotRemoved(const SlotStore<T>& store, uint32_t slot) { sum_ -= Hash(slot, store.At(slot)); }
  void SlotsMoving(const SlotStore<T>& store, size_t first) {
    for (size_t slot = first; slot < store.Size(); ++slot)
      if (!store.Dead(slot)) sum_ -= Hash(static_cast<uint32_t>(slot), store.At(slot));
  }
  void SlotsMoved(const SlotStore<T>& store, size_t first, size_t count) { AddSlots(store, first, count); }
  void AllSlotsMoved(const SlotStore<T>& store, size_t count) {
    sum_ = 0;
    AddSlots(store, 0, count);
  }
  void SlotsCleared(bool) { sum_ = 0; }

  // Every field the entity is drawn or saved by (the record schema's numbers,
  // the fields a file does not hold, the texture) and its slot, packed into
  // 64-bit words; the words are folded pairwise with fixed odd constants, the
  // pairs independently of one another, and the pairs' results once more.
  [[gnu::always_inline]] static uint64_t Hash(uint32_t slot, const T& e) {
    using Schema = RecordSchema<T>;
    constexpr auto& kNumbers = kNumberFields<T>;
    constexpr auto& kUnsaved = Schema::kUnsavedFields;
    constexpr size_t kValues = 2 + kNumbers.size() + kUnsaved.size();
    constexpr size_t kWords = 1 + (kValues + 1) / 2;  // the texture, then two values a word
    constexpr size_t kPairs = (kWords + 1) / 2;
    // Every index below is a constant, so the values stay in registers.
    std::array<uint32_t, 2 * (kWords - 1)> v{};
    v[0] = slot;
    v[1] = static_cast<uint32_t>(e.textureIndex);
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((v[2 + I] = static_cast<uint32_t>(Schema::kFields[kNumbers[I]].get(e))), ...);
    }(std::make_index_sequence<kNumbers.size()>{});
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((v[2 + kNumbers.size() + I] = static_cast<uint32_t>(kUnsaved[I].get(e))), ...);
    }(std::make_index_sequence<kUnsaved.size()>{});
    const auto word = [&](size_t w) -> uint64_t {
      if (w == 0) return e.texture.Number();
      if (w >= kWords) return 0;
      return uint64_t{v[2 * w - 2]} | uint64_t{v[2 * w - 1]} << 32;
    };
    static constexpr uint64_t kOdd[] = {0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL,
                                        0x589965cc75374cc3ULL, 0x8bb84b93962eacc9ULL, 0x4b33a62ed433d4a3ULL,
                                        0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL};
    static_assert(2 * kPairs <= std::size(kOdd));
    uint64_t even = 0, odd = 0;
    [&]<size_t... P>(std::index_sequence<P...>) {
      (((P % 2 == 0 ? even : odd) ^= Fold(word(2 * P) ^ kOdd[2 * P], word(2 * P + 1) ^ kOdd[2 * P + 1])), ...);
    }(std::make_index_sequence<kPairs>{});
    return Fold(even ^ 0x1d8e4e27c47d124fULL, odd ^ 0x2545f4914f6cdd1dULL);
  }

 private:
  void AddSlots(const SlotStore<T>& store, size_t first, size_t count) {
    for (size_t slot = first; slot < count; ++slot) sum_ += Hash(static_cast<uint32_t>(slot), store.At(slot));
  }

  // Both halves of the 128-bit product of a and b, folded: one multiply
  // mixes two words, and independent pairs overlap in the processor.
  static uint64_t Fold(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  }

  uint64_t sum_ = 0;
};

}  // namespace kelmar
