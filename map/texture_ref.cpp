#include "map/texture_ref.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kelmar {

using namespace texture_ref_detail;

constinit std::atomic<const Pair*> texture_ref_detail::gChunks[kChunks] = {};

namespace {

// Per image, the number of each kept name (0: none yet), indexed by the kept
// name: kept names are dense, positions in one map's table, so a map with a
// million unknown names costs a vector, not a million hash nodes.
struct Numbering {
  std::mutex lock;
  std::unordered_map<const Image*, std::vector<uint32_t>> numbers;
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
  std::vector<uint32_t>& byKeptName = t.numbers[image];
  if (keptName >= byKeptName.size()) byKeptName.resize(size_t{keptName} + 1, 0);
  if (byKeptName[keptName] != 0) return byKeptName[keptName];
  const uint32_t number = t.next++;
  byKeptName[keptName] = number;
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
