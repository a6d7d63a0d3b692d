#include "map/texture_ref.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kelmar {

using namespace texture_ref_detail;

constinit std::atomic<const Image**> texture_ref_detail::gChunks[kChunks] = {};

namespace {

struct Numbering {
  std::mutex lock;
  std::unordered_map<const Image*, uint32_t> numbers;
  uint32_t next = 1;
};

Numbering& TheNumbering() {
  // Never destroyed: entities in static storage may be made on the way out.
  static Numbering* const numbering = new Numbering;
  return *numbering;
}

}  // namespace

uint32_t TextureRef::NumberOf(const Image* image) {
  Numbering& t = TheNumbering();
  std::lock_guard<std::mutex> held(t.lock);
  const auto [at, added] = t.numbers.try_emplace(image, t.next);
  if (!added) return at->second;
  const uint32_t number = t.next++;
  if (number >> kChunkBits >= kChunks) {
    std::fputs("kelmar: more distinct texture images than the program can number\n", stderr);
    std::abort();
  }
  std::atomic<const Image**>& chunk = gChunks[number >> kChunkBits];
  const Image** slots = chunk.load(std::memory_order_relaxed);
  if (slots == nullptr) {
    slots = new const Image*[kChunkSize]();
    chunk.store(slots, std::memory_order_release);
  }
  slots[number & (kChunkSize - 1)] = image;
  return number;
}

}  // namespace kelmar
