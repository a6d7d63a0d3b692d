#include "map/texture_ref.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace kelmar {

using namespace texture_ref_detail;

constinit std::atomic<const Pair*> texture_ref_detail::gChunks[kChunks] = {};

namespace {

struct PairKey {
  const Image* image;
  uint32_t keptName;
  bool operator==(const PairKey&) const = default;
};
struct PairHash {
  size_t operator()(const PairKey& k) const {
    return std::hash<const void*>()(k.image) ^ (size_t{k.keptName} * 0x9E3779B97F4A7C15ull);
  }
};

struct Numbering {
  std::mutex lock;
  std::unordered_map<PairKey, uint32_t, PairHash> numbers;
  uint32_t next = 1;
};

Numbering& TheNumbering() {
  // Never destroyed: entities in static storage may be made on the way out.
  static Numbering* const numbering = new Numbering;
  return *numbering;
}

}  // namespace

uint32_t TextureRef::NumberOf(const Image* image, uint32_t keptName) {
  Numbering& t = TheNumbering();
  std::lock_guard<std::mutex> held(t.lock);
  const auto [at, added] = t.numbers.try_emplace(PairKey{image, keptName}, t.next);
  if (!added) return at->second;
  const uint32_t number = t.next++;
  if (number >> kChunkBits >= kChunks) {
    std::fputs("kelmar: more distinct textures than the program can number\n", stderr);
    std::abort();
  }
  std::atomic<const Pair*>& chunk = gChunks[number >> kChunkBits];
  Pair* slots = const_cast<Pair*>(chunk.load(std::memory_order_relaxed));
  if (slots == nullptr) {
    slots = new Pair[kChunkSize]();
    chunk.store(slots, std::memory_order_release);
  }
  slots[number & (kChunkSize - 1)] = {image, keptName};
  return number;
}

}  // namespace kelmar
