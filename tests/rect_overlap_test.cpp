// Which query rectangles overlap any of a set, against asking every pair:
// random layouts where edges touch, rectangles nest, cross, repeat or lie
// near the ends of the coordinates, so each of the four ways two
// rectangles can meet, and each way of just missing, comes up.
#include "cli/rect_overlap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace kelmar;

namespace {

std::vector<uint8_t> EveryPair(const std::vector<RecordArea>& set, const std::vector<RecordArea>& queries) {
  std::vector<uint8_t> found(queries.size(), 0);
  for (size_t q = 0; q < queries.size(); ++q)
    for (const RecordArea& r : set) found[q] = found[q] || r.Overlaps(queries[q]);
  return found;
}

TEST(RectOverlap, AgreesWithAskingEveryPair) {
  struct Layout {
    const char* what;
    int64_t origin, spread, largest;  // corners in [origin, origin + spread), sides 1 .. largest
    int setSize, querySize;
  };
  const Layout layouts[] = {
      {"a few cells: edges touch, rectangles repeat", 0, 6, 3, 12, 40},
      {"wide and thin ones crossing", 0, 40, 40, 30, 60},
      {"many small in a large field", -500, 1000, 20, 300, 300},
      {"near the top of the coordinates", (int64_t{1} << 32) - 100, 100, 50, 40, 40},
      {"an empty set or no queries", 0, 10, 5, 0, 10},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    std::mt19937_64 rng(7);
    for (int round = 0; round < 50; ++round) {
      auto rect = [&] {
        const int64_t left = l.origin + static_cast<int64_t>(rng() % static_cast<uint64_t>(l.spread));
        const int64_t top = l.origin + static_cast<int64_t>(rng() % static_cast<uint64_t>(l.spread));
        const int64_t w = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(l.largest));
        const int64_t h = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(l.largest));
        return RecordArea{left, top, left + w, top + h};
      };
      std::vector<RecordArea> set, queries;
      for (int i = 0; i < l.setSize; ++i) set.push_back(rect());
      for (int i = 0; i < l.querySize; ++i) queries.push_back(rect());
      ASSERT_EQ(OverlapsAny(set, queries), EveryPair(set, queries)) << "round " << round;
    }
  }
}

}  // namespace
